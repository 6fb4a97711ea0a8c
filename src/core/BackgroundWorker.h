#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "WakeSignal.h"

namespace Vantor
{
// The one thread every instance in the process shares for slow work off the
// audio thread (reading and preparing cabinet responses). Reach it through
// juce::SharedResourcePointer<BackgroundWorker>: it exists while some
// instance holds it and is gone with the last one.
//
// Work is filed as a Task: an owner's job that can be asked for any number of
// times from any thread (the audio thread included) and runs once per round
// of asking. The worker sleeps until asked; it never polls.
class BackgroundWorker
{
public:
    BackgroundWorker();
    ~BackgroundWorker();

    class Task
    {
    public:
        // The job runs on the worker's thread; it must end by itself (it
        // reads a file, say), as its owner's destruction waits for it.
        Task (BackgroundWorker& worker, std::function<void()> job);

        // Cancels the task: a queued run never happens, and a run in progress
        // is waited for. Runs of other owners' tasks are not waited for.
        ~Task();

        // Any thread, the audio thread included: no lock, no allocation.
        // Asking again before the run starts asks for nothing more.
        void request() noexcept;

    private:
        friend class BackgroundWorker;
        BackgroundWorker& worker;
        const std::function<void()> job;
        std::atomic<bool> requested { false };

        JUCE_DECLARE_NON_COPYABLE (Task)
    };

private:
    class Thread;

    void add (Task& task);
    void remove (Task& task);
    void runRequestedTasks();
    Task* takeNextRequested();

    std::mutex tasksLock;
    std::condition_variable runFinished;
    std::vector<Task*> tasks;       // guarded by tasksLock
    Task* running = nullptr;        // guarded by tasksLock
    size_t nextToVisit = 0;         // guarded by tasksLock; takes turns between owners
    WakeSignal wake;

    std::unique_ptr<Thread> thread;

    JUCE_DECLARE_NON_COPYABLE (BackgroundWorker)
};
} // namespace Vantor
