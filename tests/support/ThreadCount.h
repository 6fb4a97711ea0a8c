#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace TestSupport
{
// The number of threads this process runs, where the system tells
// (/proc/self/task on Linux); nothing elsewhere.
inline std::optional<int> countProcessThreads()
{
#if JUCE_LINUX
    const juce::File tasks ("/proc/self/task");
    if (! tasks.isDirectory())
        return std::nullopt;
    return tasks.getNumberOfChildFiles (juce::File::findDirectories);
#else
    return std::nullopt;
#endif
}

// A thread that has finished its work leaves the list a moment later: the
// count once it has not changed for a while (at most about a second).
inline int countProcessThreadsOnceSettled()
{
    constexpr int pollMilliseconds = 20;
    constexpr int maximumPolls = 50;
    auto count = countProcessThreads().value_or (0);
    for (int poll = 0; poll < maximumPolls; ++poll)
    {
        juce::Thread::sleep (pollMilliseconds);
        const auto next = countProcessThreads().value_or (0);
        if (next == count)
            break;
        count = next;
    }
    return count;
}
} // namespace TestSupport
