#include "CountedTask.h"

namespace Vantor
{
CountedTask::CountedTask (BackgroundWorker& worker, std::function<void()> jobToRun) : job (std::move (jobToRun))
{
    task.emplace (worker, [this] { runIfAsked(); });
}

CountedTask::~CountedTask() { stop(); }

void CountedTask::request() noexcept
{
    requested.fetch_add (1);
    if (task.has_value())
        task->request();
}

void CountedTask::runIfAsked()
{
    const auto asked = requested.load();
    if (asked == finished.load())
        return;
    job();
    finished.store (asked);
    runFinished.signal();
}

bool CountedTask::waitForRequested (int timeoutMilliseconds)
{
    const auto start = juce::Time::getMillisecondCounter();
    while (isBusy())
    {
        const auto elapsed = (int) (juce::Time::getMillisecondCounter() - start);
        if (elapsed >= timeoutMilliseconds)
            return false;
        runFinished.wait (juce::jmin (timeoutMilliseconds - elapsed, 50));
    }
    return true;
}

void CountedTask::stop() { task.reset(); }
} // namespace Vantor
