// Hostile inputs and a hostile file system thrown at vantor-render: what it
// opens, what it refuses to overwrite, and what it leaves behind.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "RendererTestSupport.h"

namespace
{
using namespace RendererTestSupport;

class RendererSafety : public ::testing::Test
{
protected:
    TestSupport::TemporaryFolder temp;

    static juce::MemoryBlock contentsOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    juce::File mono = temp.folder.getChildFile ("mono.wav");
    juce::File output = temp.folder.getChildFile ("out.wav");

    void SetUp() override { writeWav (mono, 1, 44100.0, 4410); }
};

// Runs the renderer while a watchdog stands by: if the run is still going
// after a few seconds it opens the FIFO for writing, which lets a reader
// blocked in open() go on, and the test fails instead of hanging.
struct FifoWatchdog
{
    explicit FifoWatchdog (const juce::File& fifoToRelease) : fifo (fifoToRelease) {}

    RenderRun run (const juce::StringArray& arguments)
    {
        std::thread watchdog ([this]
        {
            std::unique_lock<std::mutex> lock (mutex);
            if (finished.wait_for (lock, std::chrono::seconds (10), [this] { return done; }))
                return;
            blocked = true;
            const auto fd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close (fd);
        });
        auto result = render (arguments);
        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        finished.notify_one();
        watchdog.join();
        return result;
    }

    juce::File fifo;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::atomic<bool> blocked { false };
};
} // namespace

TEST_F (RendererSafety, OpensOnlyRegularFilesAndSaysWhatTheOthersAre)
{
    const auto fifo = temp.folder.getChildFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto folderNamedWav = temp.folder.getChildFile ("folder.wav");
    folderNamedWav.createDirectory();
    const auto link = temp.folder.getChildFile ("link.wav");
    ASSERT_TRUE (mono.createSymbolicLink (link, true));
    const auto rendered = temp.folder.getChildFile ("rendered");

    // Given by name: one line saying what it is, nothing written, no hang.
    // (With -o a directory is a folder of takes.)
    struct Case { juce::File input; const char* expected; bool batchToo; };
    for (const auto& c : { Case { fifo, "a FIFO (named pipe), not a regular file", true },
                           Case { folderNamedWav, "a directory, not a regular file", false },
                           Case { juce::File ("/dev/null"), "a character device, not a regular file", true } })
        for (const auto batch : { false, true })
        {
            if (batch && ! c.batchToo)
                continue;
            const auto arguments = batch ? juce::StringArray { "-o", rendered.getFullPathName(), c.input.getFullPathName() }
                                         : juce::StringArray { c.input.getFullPathName(), output.getFullPathName() };
            FifoWatchdog watchdog (fifo);
            const auto run = watchdog.run (arguments);
            EXPECT_FALSE (watchdog.blocked) << c.input.getFullPathName() << ": the renderer opened the FIFO";
            EXPECT_NE (run.exitCode, 0);
            EXPECT_NE (run.err.find (c.expected), std::string::npos) << run.err;
            EXPECT_EQ (lineCount (run.err), 1) << run.err;
            EXPECT_FALSE (output.exists());
        }

    // A symbolic link to a regular file is a regular file.
    auto run = render ({ "--quiet", link.getFullPathName(), output.getFullPathName() });
    EXPECT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (output.existsAsFile());

    // In a folder, the FIFO is left out and said so; the rest renders.
    rendered.deleteRecursively();
    FifoWatchdog watchdog (fifo);
    run = watchdog.run ({ "--quiet", "-o", rendered.getFullPathName(), temp.folder.getFullPathName() });
    EXPECT_FALSE (watchdog.blocked) << "the renderer opened the FIFO in the folder";
    EXPECT_EQ (run.exitCode, 0) << run.err;
    EXPECT_NE (run.err.find ("skipped '" + fifo.getFullPathName().toStdString() + "': a FIFO (named pipe), not a regular file"),
               std::string::npos)
        << run.err;
    EXPECT_TRUE (rendered.getChildFile ("mono.wav").existsAsFile());
    EXPECT_FALSE (rendered.getChildFile ("pipe.wav").exists());
}

TEST_F (RendererSafety, AnOutputNeverReplacesAnInputAndTwoInputsNeverShareOne)
{
    // take.wav and take.flac side by side, rendered into their own folder:
    // take.flac's output would be take.wav, the original recording.
    const auto takes = temp.folder.getChildFile ("takes");
    takes.createDirectory();
    const auto wavTake = takes.getChildFile ("take.wav");
    writeWav (wavTake, 1, 44100.0, 4410);
    ASSERT_EQ (render ({ "--quiet", "--format", "flac24", mono.getFullPathName(), takes.getChildFile ("take.flac").getFullPathName() }).exitCode, 0);
    const auto original = contentsOf (wavTake);

    // Other names for an input: a symbolic link to it, a hard link to it.
    const auto linked = temp.folder.getChildFile ("linked");
    linked.createDirectory();
    ASSERT_TRUE (mono.createSymbolicLink (linked.getChildFile ("soft.wav"), true));
    ASSERT_EQ (::link (mono.getFullPathName().toRawUTF8(), linked.getChildFile ("hard.wav").getFullPathName().toRawUTF8()), 0);
    const auto alias = temp.folder.getChildFile ("alias");
    ASSERT_TRUE (temp.folder.createSymbolicLink (alias, true));
    const auto monoData = contentsOf (mono);

    const auto otherTakes = temp.folder.getChildFile ("other");
    otherTakes.createDirectory();
    writeWav (otherTakes.getChildFile ("take.wav"), 1, 44100.0, 4410);
    const auto rendered = temp.folder.getChildFile ("rendered");

    struct Case { juce::StringArray arguments; const char* expected; };
    const Case cases[] = {
        // Into the inputs' own folder: both clash on take.wav, nothing renders.
        { { "-o", takes.getFullPathName(), takes.getFullPathName() }, "would both render to" },
        // Two folders with a take of the same name.
        { { "-o", rendered.getFullPathName(), wavTake.getFullPathName(), otherTakes.getChildFile ("take.wav").getFullPathName() },
          "would both render to" },
        // The output reaches the input through a link.
        { { linked.getChildFile ("soft.wav").getFullPathName(), mono.getFullPathName() }, "would overwrite the input" },
        { { mono.getFullPathName(), linked.getChildFile ("hard.wav").getFullPathName() }, "would overwrite the input" },
        // The output folder is a link to the input's folder.
        { { "-o", alias.getFullPathName(), mono.getFullPathName() }, "would overwrite the input" },
    };

    for (const auto& c : cases)
    {
        const auto run = render (c.arguments);
        const auto what = c.arguments.joinIntoString (" ");
        EXPECT_NE (run.exitCode, 0) << what;
        EXPECT_NE (run.err.find (c.expected), std::string::npos) << what << ": " << run.err;
        EXPECT_EQ (lineCount (run.err), 1) << run.err;
        EXPECT_EQ (contentsOf (wavTake), original) << what;
        EXPECT_EQ (contentsOf (mono), monoData) << what;
        EXPECT_EQ (rendered.getNumberOfChildFiles (juce::File::findFiles), 0) << what << ": a clash renders nothing";
    }

    // The same file named twice is one input, rendered once.
    const auto run = render ({ "--json", "-o", rendered.getFullPathName(), mono.getFullPathName(), mono.getFullPathName() });
    EXPECT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (juce::JSON::parse (juce::String (run.out)).size(), 1) << run.out;
}
