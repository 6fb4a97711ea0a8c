#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <optional>

#include "BackgroundWorker.h"

namespace Vantor
{
// A job on the shared worker whose requests are counted, so that a caller can
// wait until everything asked for so far has run (a loader's "idle").
//
// A run answers every request counted before it started: the job reads what
// to do after the count is taken. A request counted just before a run began
// but flagged just after asks for nothing new, and the worker skips it; run
// again, a loader would hand its user a fresh copy of what it already plays.
//
// Threads: request() from any thread, the audio thread included (no lock, no
// allocation); the job runs on the worker; the rest on any other thread.
class CountedTask
{
public:
    CountedTask (BackgroundWorker& worker, std::function<void()> job);
    ~CountedTask();

    void request() noexcept;

    // Whether something requested has not run yet.
    bool isBusy() const noexcept { return finished.load() != requested.load(); }

    // Waits until everything requested so far has run; false if that took
    // longer than the timeout.
    bool waitForRequested (int timeoutMilliseconds);

    // Cancels a queued run and waits for one under way; nothing runs after it.
    void stop();

private:
    void runIfAsked();

    const std::function<void()> job;
    std::atomic<juce::uint32> requested { 0 }, finished { 0 };
    juce::WaitableEvent runFinished;
    // Last: cancelled, and its run waited for, before the counts go away.
    std::optional<BackgroundWorker::Task> task;

    JUCE_DECLARE_NON_COPYABLE (CountedTask)
};
} // namespace Vantor
