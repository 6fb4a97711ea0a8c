#include "dsp/neural/LstmKernels.h"

#if VANTOR_HAS_X86_KERNELS
// Standard headers first, so none of their inline functions is compiled for
// this instruction set.
#include <algorithm>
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

#include "UserModelKernelImpl.h"

namespace Vantor::UserModels
{
const KernelTable& avx2Kernels() noexcept
{
    // Built on first use, which happens only after the run-time check.
    static const KernelTable table = makeKernelTable<8>();
    return table;
}
} // namespace Vantor::UserModels

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
