#include "LstmKernels.h"

#if VANTOR_HAS_X86_KERNELS
// Standard headers first, so none of their inline functions is compiled for
// this instruction set.
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <limits>

#if defined(__clang__)
#pragma clang attribute push (__attribute__ ((target ("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target ("avx2,fma")
#endif

#include "LstmKernelImpl.h"

float lstmForwardStepAvx2 (LstmLayer& layer, const DenseLayer& dense, float sample, float conditioning) noexcept
{
    return lstmForwardStep<8> (layer, dense, sample, conditioning);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
