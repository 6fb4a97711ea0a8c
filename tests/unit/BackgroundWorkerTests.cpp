// The process's shared background worker: every request is answered by a run
// that starts after it, and an owner going away cancels its queued runs and
// waits for its own run in progress, never for another owner's.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "core/BackgroundWorker.h"

namespace
{
// Long enough never to expire in a passing run; it only keeps a broken
// worker from hanging the suite.
constexpr int gateTimeoutMilliseconds = 10000;
} // namespace

TEST (BackgroundWorker, EveryRequestIsAnsweredByARunThatStartsAfterIt)
{
    juce::SharedResourcePointer<Vantor::BackgroundWorker> worker;
    std::atomic<int> latestRequest { 0 }, latestSeen { 0 }, runs { 0 };
    juce::WaitableEvent ran;

    Vantor::BackgroundWorker::Task task (*worker, [&]
    {
        latestSeen.store (latestRequest.load());
        runs.fetch_add (1);
        ran.signal();
    });

    constexpr int threads = 4;
    constexpr int requestsPerThread = 500;
    std::vector<std::thread> requesters;
    for (int t = 0; t < threads; ++t)
        requesters.emplace_back ([&]
        {
            for (int i = 0; i < requestsPerThread; ++i)
            {
                latestRequest.fetch_add (1);
                task.request();
            }
        });
    for (auto& requester : requesters)
        requester.join();

    while (latestSeen.load() != threads * requestsPerThread)
        ASSERT_TRUE (ran.wait (gateTimeoutMilliseconds)) << "the last request was never answered";

    EXPECT_LE (runs.load(), threads * requestsPerThread) << "requests made while one was pending ask for nothing more";
}

TEST (BackgroundWorker, AnOwnerGoingAwayWaitsForItsOwnRunOnly)
{
    juce::SharedResourcePointer<Vantor::BackgroundWorker> worker;

    juce::WaitableEvent slowStarted, releaseSlow;
    std::atomic<bool> slowFinished { false };
    std::optional<Vantor::BackgroundWorker::Task> slow;
    slow.emplace (*worker, [&]
    {
        slowStarted.signal();
        releaseSlow.wait (gateTimeoutMilliseconds);
        slowFinished.store (true);
    });

    slow->request();
    ASSERT_TRUE (slowStarted.wait (gateTimeoutMilliseconds));

    // Another owner files a run behind the slow one and goes away before it
    // starts: it returns while the slow run goes on, and its run never happens.
    std::atomic<int> queuedRuns { 0 };
    {
        Vantor::BackgroundWorker::Task queued (*worker, [&] { queuedRuns.fetch_add (1); });
        queued.request();
    }
    EXPECT_FALSE (slowFinished.load()) << "going away waited for another owner's run";

    // The slow owner going away waits until its own run is over (the gate
    // opens a moment later, from elsewhere).
    std::thread opener ([&]
    {
        juce::Thread::sleep (20);
        releaseSlow.signal();
    });
    slow.reset();
    EXPECT_TRUE (slowFinished.load()) << "the owner went away while its run was still going";
    opener.join();
    EXPECT_EQ (queuedRuns.load(), 0);
}
