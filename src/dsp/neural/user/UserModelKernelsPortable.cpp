#include <algorithm>

#include "UserModelKernelImpl.h"
#include "dsp/neural/LstmKernels.h"

namespace Vantor::UserModels
{
const KernelTable& scalarKernels() noexcept
{
    static const KernelTable table = makeKernelTable<1>();
    return table;
}

const KernelTable& fourLaneKernels() noexcept
{
#if defined(__GNUC__) || defined(__clang__)
    static const KernelTable table = makeKernelTable<4>();
#else
    static const KernelTable table = makeKernelTable<1>();
#endif
    return table;
}

bool isKernelSupported (KernelChoice choice) noexcept
{
    switch (choice)
    {
        case KernelChoice::scalar:
        case KernelChoice::fourLane: return true;
#if VANTOR_HAS_X86_KERNELS
        case KernelChoice::avx2: return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#endif
        default: return false;
    }
}

KernelChoice fastestKernel() noexcept
{
    return isKernelSupported (KernelChoice::avx2) ? KernelChoice::avx2 : KernelChoice::fourLane;
}

const KernelTable& kernelTable (KernelChoice choice) noexcept
{
    if (! isKernelSupported (choice))
        choice = fastestKernel();
    switch (choice)
    {
        case KernelChoice::scalar: return scalarKernels();
#if VANTOR_HAS_X86_KERNELS
        case KernelChoice::avx2: return avx2Kernels();
#endif
        default: return fourLaneKernels();
    }
}
} // namespace Vantor::UserModels
