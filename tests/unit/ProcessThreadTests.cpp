// Many instances in one session must not each bring threads of their own:
// the cabinets of every instance read their responses on one shared worker.
// The framework's convolution queue is the one thread an instance keeps: its
// queue takes commands from one thread at a time, so instances that hosts
// may run on different audio threads cannot share one.
#include "support/TestSupport.h"
#include "support/ThreadCount.h"

namespace
{
constexpr int sharedWorkerThreads = 1;
constexpr int convolutionQueuesPerInstance = 1;
constexpr int instancesInASession = 16;
} // namespace

TEST (Concurrency, SixteenProcessorsShareOneWorkerAndKeepOneConvolutionQueueEach)
{
    if (! TestSupport::countProcessThreads().has_value())
        GTEST_SKIP() << "this system does not list a process's threads";

    // One instance made and gone first, so threads the framework starts
    // once for good are not counted against the processors.
    TestSupport::makePreparedProcessor (2, 2).reset();
    const auto before = TestSupport::countProcessThreadsOnceSettled();

    std::vector<std::unique_ptr<MainAudioProcessor>> processors;
    for (int i = 0; i < instancesInASession; ++i)
        processors.push_back (TestSupport::makePreparedProcessor (2, 2));

    const auto during = *TestSupport::countProcessThreads();
    RecordProperty ("threadsBefore", before);
    RecordProperty ("threadsWithSixteenProcessors", during);
    EXPECT_LE (during - before, instancesInASession * convolutionQueuesPerInstance + sharedWorkerThreads)
        << before << " threads before, " << during << " with " << instancesInASession << " processors";

    processors.clear();
    EXPECT_LE (TestSupport::countProcessThreadsOnceSettled(), before) << "threads left behind";
}
