#include "Progress.h"

#include <string>

namespace Vantor::Cli
{
namespace
{
constexpr int progressBarWidthCharacters = 40;
constexpr int progressLineStepPercent = 10;
} // namespace

Progress::Progress (std::ostream& errToUse, bool shown, bool terminalToUse)
    : err (errToUse), show (shown), terminal (terminalToUse)
{
}

void Progress::setTotal (juce::int64 samples)
{
    total = juce::jmax ((juce::int64) 1, samples);
}

void Progress::advance (juce::int64 samples)
{
    if (! show)
        return;

    const auto done = completed.fetch_add (samples) + samples;
    const auto percent = (int) juce::jmin ((juce::int64) 100, 100 * done / total);
    const std::lock_guard<std::mutex> lock (mutex);

    if (terminal)
    {
        if (percent == lastPercent)
            return;
        const auto filled = percent * progressBarWidthCharacters / 100;
        err << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (progressBarWidthCharacters - filled), '.')
            << "] " << percent << "%" << std::flush;
        lastPercent = percent;
    }
    else
    {
        const auto step = percent / progressLineStepPercent * progressLineStepPercent;
        if (step == 0 || step <= lastPercent)
            return;
        err << "vantor-render: " << step << "%" << std::endl;
        lastPercent = step;
    }
}

void Progress::finish()
{
    if (show && terminal && lastPercent >= 0)
        err << "\n";
}
} // namespace Vantor::Cli
