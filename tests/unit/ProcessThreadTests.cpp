// Many instances in one session must not each bring threads of their own:
// the cabinets of every instance read and prepare their responses on one
// shared worker.
#include "support/TestSupport.h"
#include "support/ThreadCount.h"

namespace
{
constexpr int sharedWorkerThreads = 1;
constexpr int instancesInASession = 16;
} // namespace

TEST (Concurrency, SixteenProcessorsShareOneWorkerAndStartNoThreadOfTheirOwn)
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
    EXPECT_LE (during - before, sharedWorkerThreads)
        << before << " threads before, " << during << " with " << instancesInASession << " processors";

    processors.clear();
    EXPECT_LE (TestSupport::countProcessThreadsOnceSettled(), before) << "threads left behind";
}
