#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <ostream>

namespace Vantor::Cli
{
// Progress over every file of the run: a bar on a terminal, otherwise a line
// each time another tenth is done. Any worker thread may report.
class Progress
{
public:
    Progress (std::ostream& errToUse, bool shown, bool terminalToUse);

    void setTotal (juce::int64 samples);
    void advance (juce::int64 samples);
    void finish();

private:
    std::ostream& err;
    const bool show, terminal;
    juce::int64 total = 1;
    std::atomic<juce::int64> completed { 0 };
    std::mutex mutex;
    int lastPercent = -1;
};
} // namespace Vantor::Cli
