#include "BackgroundWorker.h"

namespace Vantor
{
namespace
{
// Stopping waits for the run in progress; every task ends by itself.
constexpr int stopTimeoutMilliseconds = -1;
} // namespace

class BackgroundWorker::Thread : public juce::Thread
{
public:
    explicit Thread (BackgroundWorker& workerToServe) : juce::Thread ("Vantor background worker"), worker (workerToServe) {}

    void run() override
    {
        while (! threadShouldExit())
        {
            worker.wake.wait();
            worker.runRequestedTasks();
        }
    }

private:
    BackgroundWorker& worker;
};

//==============================================================================
BackgroundWorker::BackgroundWorker()
    : thread (std::make_unique<Thread> (*this))
{
    thread->startThread();
}

BackgroundWorker::~BackgroundWorker()
{
    // Every task's owner holds this worker, so none is left here.
    jassert (tasks.empty());
    thread->signalThreadShouldExit();
    wake.signal();
    thread->stopThread (stopTimeoutMilliseconds);
}

void BackgroundWorker::add (Task& task)
{
    const std::lock_guard<std::mutex> lock (tasksLock);
    tasks.push_back (&task);
}

void BackgroundWorker::remove (Task& task)
{
    std::unique_lock<std::mutex> lock (tasksLock);
    tasks.erase (std::remove (tasks.begin(), tasks.end(), &task), tasks.end());
    runFinished.wait (lock, [this, &task] { return running != &task; });
}

BackgroundWorker::Task* BackgroundWorker::takeNextRequested()
{
    // Under tasksLock. Starts after the owner served last, so one busy owner
    // cannot keep the others waiting.
    for (size_t visited = 0; visited < tasks.size(); ++visited)
    {
        const auto index = (nextToVisit + visited) % tasks.size();
        if (tasks[index]->requested.exchange (false))
        {
            nextToVisit = index + 1;
            return tasks[index];
        }
    }
    return nullptr;
}

void BackgroundWorker::runRequestedTasks()
{
    for (;;)
    {
        Task* task = nullptr;
        {
            const std::lock_guard<std::mutex> lock (tasksLock);
            task = running = takeNextRequested();
        }

        if (task == nullptr)
            return;

        // Outside the lock, so owners can file and cancel meanwhile; an owner
        // cancelling this very task waits in remove() until it is done.
        task->job();

        {
            const std::lock_guard<std::mutex> lock (tasksLock);
            running = nullptr;
        }
        runFinished.notify_all();
    }
}

//==============================================================================
BackgroundWorker::Task::Task (BackgroundWorker& workerToUse, std::function<void()> jobToRun)
    : worker (workerToUse), job (std::move (jobToRun))
{
    worker.add (*this);
}

BackgroundWorker::Task::~Task()
{
    worker.remove (*this);
}

void BackgroundWorker::Task::request() noexcept
{
    requested.store (true);
    worker.wake.signal();
}
} // namespace Vantor
