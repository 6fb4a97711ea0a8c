#include "KernelChoice.h"

#include <cstring>
#include <utility>

namespace
{
std::optional<LstmNetwork::Kernel>& forcedKernel()
{
    static std::optional<LstmNetwork::Kernel> kernel;
    return kernel;
}
} // namespace

namespace BenchKernel
{
bool takeFromArguments (int& argc, char** argv)
{
    constexpr const char* prefix = "--kernel=";
    const auto prefixLength = std::strlen (prefix);
    int kept = 1;
    bool usable = true;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp (argv[i], prefix, prefixLength) != 0)
        {
            argv[kept++] = argv[i];
            continue;
        }
        const std::string name (argv[i] + prefixLength);
        bool found = false;
        for (auto kernel : { LstmNetwork::Kernel::scalar, LstmNetwork::Kernel::fourLane, LstmNetwork::Kernel::avx2,
                             LstmNetwork::Kernel::avx512 })
            if (name == LstmNetwork::getKernelName (kernel))
            {
                found = true;
                usable = usable && LstmNetwork::isKernelSupported (kernel);
                forcedKernel() = kernel;
            }
        usable = usable && found;
    }
    argc = kept;
    argv[argc] = nullptr;
    return usable;
}

std::optional<LstmNetwork::Kernel> forced() { return forcedKernel(); }

LstmNetwork::Kernel inUse() { return forcedKernel().value_or (LstmNetwork::fastestKernel()); }

std::string machineInstructionSets()
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // The built-in takes only literals.
    const std::pair<const char*, bool> sets[] { { "avx512f", __builtin_cpu_supports ("avx512f") },
                                                { "avx2", __builtin_cpu_supports ("avx2") },
                                                { "fma", __builtin_cpu_supports ("fma") },
                                                { "avx", __builtin_cpu_supports ("avx") },
                                                { "sse4.2", __builtin_cpu_supports ("sse4.2") } };
    std::string present;
    for (const auto& [name, supported] : sets)
        if (supported)
            present += (present.empty() ? "" : "+") + std::string (name);
    return present.empty() ? "sse2" : present;
#else
    return "unknown";
#endif
}

void apply (NeuralModelProcessor& element)
{
    if (forcedKernel())
        element.setKernel (*forcedKernel());
}

void apply (MainProcessor& processor)
{
    apply (processor.getAmp().getAmpModel());
    apply (processor.getPedals().getTS808().getModel());
}
} // namespace BenchKernel
