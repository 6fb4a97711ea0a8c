#pragma once

#include "LstmNetwork.h"

// Entry points of the wide kernels; each lives in its own translation unit
// compiled for its instruction set and is only called after a run-time check.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define VANTOR_HAS_X86_KERNELS 1
float lstmForwardStepAvx2 (LstmLayer& layer, const DenseLayer& dense, float sample, float conditioning) noexcept;
float lstmForwardStepAvx512 (LstmLayer& layer, const DenseLayer& dense, float sample, float conditioning) noexcept;
#else
#define VANTOR_HAS_X86_KERNELS 0
#endif
