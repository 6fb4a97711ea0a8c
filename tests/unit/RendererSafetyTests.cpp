// Hostile inputs and a hostile file system thrown at vantor-render: what it
// opens, what it refuses to overwrite, and what it leaves behind.
#include <atomic>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "RendererTestSupport.h"
#include "cli/FileRender.h"
#include "cli/RenderOptions.h"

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

//==============================================================================
namespace
{
// A temporary file that fails the way a full disk does, at a chosen moment.
class FailingFile final : public Vantor::Cli::OutputFile
{
public:
    enum class Failure { writesAfterLimit, lastFlushShort, closeReportsError };

    FailingFile (const juce::File& file, Failure failureToShow, juce::int64 limitBytes)
        : stream (file), failure (failureToShow), limit (limitBytes), path (file)
    {
    }

    void flush() override {}
    bool setPosition (juce::int64 position) override { return stream.setPosition (position); }
    juce::int64 getPosition() override { return stream.getPosition(); }

    bool write (const void* data, size_t numBytes) override
    {
        if (failure == Failure::writesAfterLimit && stream.getPosition() + (juce::int64) numBytes > limit)
            return false;
        return stream.write (data, numBytes);
    }

    juce::Result close() override
    {
        stream.flush();
        if (failure == Failure::closeReportsError)
            return juce::Result::fail ("No space left on device");
        if (failure == Failure::lastFlushShort)
            ::truncate (path.getFullPathName().toRawUTF8(), limit); // what a short write of the last buffer leaves
        return juce::Result::ok();
    }

private:
    juce::FileOutputStream stream;
    Failure failure;
    juce::int64 limit;
    juce::File path;
};

// A small tmpfs over a folder, for as long as the object lives. Needs root.
struct SmallFileSystem
{
    SmallFileSystem (const juce::File& folderToUse, const char* size) : folder (folderToUse)
    {
        folder.createDirectory();
        const auto options = juce::String ("size=") + size;
        mounted = ::geteuid() == 0
               && ::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, options.toRawUTF8()) == 0;
        if (! mounted)
            why = ::geteuid() != 0 ? "not running as root" : "mount -t tmpfs failed: " + juce::String (std::strerror (errno));
    }

    ~SmallFileSystem()
    {
        if (mounted)
            ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
    }

    juce::File folder;
    bool mounted = false;
    juce::String why;
};
} // namespace

TEST_F (RendererSafety, AFailedWriteOrLastFlushLeavesTheOldFileAndNoTemporary)
{
    const auto target = temp.folder.getChildFile ("kept");
    target.createDirectory();
    output = target.getChildFile ("out.wav");
    output.replaceWithText ("precious");

    Vantor::Cli::Options options;
    ASSERT_FALSE (Vantor::Cli::parseOptions ({ mono.getFullPathName(), output.getFullPathName() }, options));
    std::ostringstream silent;
    Vantor::Cli::Progress progress (silent, false, false);

    using Failure = FailingFile::Failure;
    struct Case { Failure failure; juce::int64 limitBytes; const char* expected; };
    for (const auto& c : { Case { Failure::writesAfterLimit, 4096, "disk full or write error" },
                           Case { Failure::lastFlushShort, 8192, "only 8192 of " },
                           Case { Failure::closeReportsError, 0, "no space left on device" } })
    {
        const auto result = Vantor::Cli::renderFile (options, { "mono.wav", mono, output }, progress,
                                                     [&c] (const juce::File& file)
                                                     { return std::make_unique<FailingFile> (file, c.failure, c.limitBytes); });
        EXPECT_NE (result.error.indexOf (c.expected), -1) << result.error;
        EXPECT_FALSE (result.error.containsChar ('\n'));
        EXPECT_EQ (output.loadFileAsString(), "precious");
        EXPECT_EQ (target.getNumberOfChildFiles (juce::File::findFiles), 1) << "the temporary file is removed";
    }
}

TEST_F (RendererSafety, AFullDiskFailsTheRenderAndKeepsTheOldFile)
{
    SmallFileSystem disk (temp.folder.getChildFile ("small"), "64k");
    if (! disk.mounted)
        GTEST_SKIP() << "no small file system to fill: " << disk.why;

    output = disk.folder.getChildFile ("out.wav");
    const auto filler = disk.folder.getChildFile ("filler");

    // 4000 samples (12 kB) fit in the file stream's buffer: only the flush as
    // it closes meets the full disk. 44100 samples fill it while rendering.
    for (const auto samples : { 4000, 44100 })
    {
        output.replaceWithText ("precious");
        filler.deleteFile();
        {
            juce::FileOutputStream fill (filler);
            const juce::HeapBlock<char> zeros (4096, true);
            while (fill.write (zeros, 4096) && fill.getStatus().wasOk())
                fill.flush();
        }
        ASSERT_EQ (::truncate (filler.getFullPathName().toRawUTF8(), juce::jmax ((juce::int64) 0, filler.getSize() - 8192)), 0);

        const auto input = temp.folder.getChildFile ("take.wav");
        writeWav (input, 1, 44100.0, samples);
        const auto run = render ({ input.getFullPathName(), output.getFullPathName() });
        EXPECT_NE (run.exitCode, 0) << samples << " samples: " << run.out;
        EXPECT_NE (run.err.find ("cannot write"), std::string::npos) << run.err;
        EXPECT_EQ (lineCount (run.err), 1) << run.err;
        EXPECT_EQ (output.loadFileAsString(), "precious");
        EXPECT_EQ (disk.folder.getNumberOfChildFiles (juce::File::findFiles), 2) << "only the old file and the filler";
    }
}

//==============================================================================
namespace
{
// Where a WAV file's data chunk header is (the 'data' id), found by scanning.
juce::int64 dataChunkOffset (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto* data = static_cast<const char*> (bytes.getData());
    for (size_t i = 12; i + 8 <= bytes.getSize(); ++i)
        if (std::memcmp (data + i, "data", 4) == 0)
            return (juce::int64) i;
    return -1;
}

void overwriteBytes (const juce::File& file, juce::int64 offset, juce::uint32 value)
{
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk());
    stream.setPosition (offset);
    stream.writeInt ((int) value);
}
} // namespace

TEST_F (RendererSafety, ReadsWhatAWavHoldsAndSaysWhenItWasCutShort)
{
    constexpr int presentSamples = 4410;
    const auto pipeWritten = temp.folder.getChildFile ("from a pipe.wav");
    writeWav (pipeWritten, 1, 44100.0, presentSamples);
    overwriteBytes (pipeWritten, 4, 0xffffffffu);
    overwriteBytes (pipeWritten, dataChunkOffset (pipeWritten) + 4, 0xffffffffu);

    const auto cutShort = temp.folder.getChildFile ("crashed.wav");
    writeWav (cutShort, 1, 44100.0, 44100);
    const auto dataStart = dataChunkOffset (cutShort) + 8;
    ASSERT_EQ (::truncate (cutShort.getFullPathName().toRawUTF8(), dataStart + presentSamples * 3), 0);

    struct Case { juce::File input; bool truncated; };
    for (const auto& c : { Case { pipeWritten, false }, Case { cutShort, true } })
    {
        auto run = render ({ c.input.getFullPathName(), output.getFullPathName() });
        EXPECT_EQ (run.exitCode, 0) << run.err;
        EXPECT_EQ (readerFor (output)->lengthInSamples, presentSamples) << c.input.getFileName();
        EXPECT_NE (run.out.find ("Rendered 0.10 s"), std::string::npos) << run.out;
        EXPECT_EQ (run.out.find ("truncated: 4410 of 44100 samples") != std::string::npos, c.truncated) << run.out;
        EXPECT_EQ (run.err.find ("warning: '" + c.input.getFullPathName().toStdString() + "' is truncated: rendered 4410 of 44100 samples")
                       != std::string::npos,
                   c.truncated)
            << run.err;

        run = render ({ "--json", c.input.getFullPathName(), output.getFullPathName() });
        const auto summary = juce::JSON::parse (juce::String (run.out))[0];
        EXPECT_TRUE ((bool) summary["ok"]) << run.out;
        EXPECT_EQ ((bool) summary["truncated"], c.truncated) << run.out;
        EXPECT_NEAR ((double) summary["duration_seconds"], 0.1, 1.0e-9);
        if (c.truncated)
        {
            EXPECT_EQ ((int) summary["samples_read"], presentSamples);
            EXPECT_EQ ((int) summary["samples_declared"], 44100);
        }
    }
}

//==============================================================================
namespace
{
// The built vantor-render run as a child process, its stderr into a file.
struct RendererProcess
{
    RendererProcess (const juce::StringArray& arguments, const juce::File& errFile)
    {
        std::vector<std::string> words { VANTOR_RENDER_BINARY };
        for (const auto& argument : arguments)
            words.push_back (argument.toStdString());
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back (word.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, errFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        started = ::posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy (&actions);
    }

    // The exit code, or -1 when it did not exit by itself.
    int wait()
    {
        int status = 0;
        ::waitpid (pid, &status, 0);
        return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

    pid_t pid = 0;
    bool started = false;
};

juce::Array<juce::File> unfinishedRendersIn (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, false, "*.vantor-partial");
}
} // namespace

TEST_F (RendererSafety, ASignalStopsTheRunAndLeavesNoPartialFiles)
{
    // Long enough to be mid-render whenever the signal comes.
    const auto takes = temp.folder.getChildFile ("takes");
    takes.createDirectory();
    for (const auto* name : { "long 1.wav", "long 2.wav" })
        writeWav (takes.getChildFile (name), 1, 44100.0, 44100 * 120);

    struct Case { int signal; int exitCode; const char* name; };
    for (const auto& c : { Case { SIGTERM, 143, "SIGTERM" }, Case { SIGINT, 130, "SIGINT" }, Case { SIGHUP, 129, "SIGHUP" } })
    {
        const auto rendered = temp.folder.getChildFile (juce::String ("rendered-") + c.name);
        const auto errFile = temp.folder.getChildFile ("err.txt");
        RendererProcess child ({ "--jobs", "2", "-o", rendered.getFullPathName(), takes.getFullPathName() }, errFile);
        ASSERT_TRUE (child.started) << VANTOR_RENDER_BINARY;

        // Signalled once its temporary files exist, that is while it renders.
        const auto deadline = juce::Time::getMillisecondCounter() + 60000;
        while (unfinishedRendersIn (rendered).isEmpty() && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (20);
        EXPECT_FALSE (unfinishedRendersIn (rendered).isEmpty()) << c.name << ": the render never started";
        ::kill (child.pid, c.signal);

        EXPECT_EQ (child.wait(), c.exitCode) << c.name;
        EXPECT_EQ (rendered.getNumberOfChildFiles (juce::File::findFiles), 0) << c.name << ": nothing left behind";
        const auto err = errFile.loadFileAsString();
        EXPECT_TRUE (err.contains (juce::String ("interrupted by ") + c.name)) << err;
    }
}

TEST_F (RendererSafety, WhatAnInterruptedRenderLeftIsNeverAnInput)
{
    const auto takes = temp.folder.getChildFile ("takes");
    takes.createDirectory();
    writeWav (takes.getChildFile ("take.wav"), 1, 44100.0, 4410);
    const auto leftOver = takes.getChildFile (".take.wav.1f3a.vantor-partial");
    writeWav (leftOver, 1, 44100.0, 4410);

    auto run = render ({ "--json", "-o", temp.folder.getChildFile ("rendered").getFullPathName(), takes.getFullPathName() });
    EXPECT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (juce::JSON::parse (juce::String (run.out)).size(), 1) << run.out;

    run = render ({ leftOver.getFullPathName(), output.getFullPathName() });
    EXPECT_NE (run.exitCode, 0);
    EXPECT_NE (run.err.find ("what an interrupted render left"), std::string::npos) << run.err;
}

//==============================================================================
namespace
{
// A WAV file written byte by byte, for headers the framework's writer never
// makes: 64-bit float, absurd channel counts.
void writeRawWav (const juce::File& file, int formatTag, int channels, int bits, bool extensible, const juce::MemoryBlock& data)
{
    juce::MemoryOutputStream header;
    const auto formatBytes = extensible ? 40 : 16;
    header.write ("RIFF", 4);
    header.writeInt ((int) (4 + 8 + formatBytes + 8 + data.getSize()));
    header.write ("WAVEfmt ", 8);
    header.writeInt (formatBytes);
    header.writeShort ((short) (extensible ? 0xfffe : formatTag));
    header.writeShort ((short) channels);
    header.writeInt (44100);
    // A hostile channel count makes the byte rate overflow 32 bits: it is written wrapped, as such a file would hold it.
    header.writeInt ((int) (juce::uint32) (44100LL * (channels & 0xffff) * bits / 8));
    header.writeShort ((short) ((channels & 0xffff) * bits / 8));
    header.writeShort ((short) bits);
    if (extensible)
    {
        header.writeShort (22);
        header.writeShort ((short) bits);
        header.writeInt (0);
        // KSDATAFORMAT_SUBTYPE_*: the tag, then a fixed tail.
        const unsigned char tail[] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        header.writeShort ((short) formatTag);
        header.write (tail, sizeof (tail));
    }
    header.write ("data", 4);
    header.writeInt ((int) data.getSize());
    header.write (data.getData(), data.getSize());
    ASSERT_TRUE (file.replaceWithData (header.getData(), header.getDataSize()));
}

juce::MemoryBlock readBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}
} // namespace

TEST_F (RendererSafety, ReadsByContentIncluding64BitFloatAndNamesWhatItRefuses)
{
    // A sine as 32-bit float, as 64-bit float (plain and extensible) and as a
    // WAV named .aiff: every one renders exactly like the 32-bit original.
    constexpr int samples = 4410;
    juce::AudioBuffer<float> sine (1, samples);
    TestSupport::fillSine (sine, 0, 440.0, 44100.0, 0.5f);
    const auto float32 = temp.folder.getChildFile ("float32.wav");
    writeBuffer (float32, sine, 44100.0, 32);
    juce::MemoryOutputStream doubles;
    for (int i = 0; i < samples; ++i)
        doubles.writeDouble ((double) sine.getSample (0, i));
    const auto float64 = temp.folder.getChildFile ("float64.wav");
    const auto float64Extensible = temp.folder.getChildFile ("float64x.wav");
    writeRawWav (float64, 3, 1, 64, false, doubles.getMemoryBlock());
    writeRawWav (float64Extensible, 3, 1, 64, true, doubles.getMemoryBlock());
    const auto misnamed = temp.folder.getChildFile ("really a wav.aiff");
    ASSERT_TRUE (float32.copyFileTo (misnamed));

    const auto reference = temp.folder.getChildFile ("reference.wav");
    ASSERT_EQ (render ({ "--quiet", "--format", "wav32f", float32.getFullPathName(), reference.getFullPathName() }).exitCode, 0);
    for (const auto& input : { float64, float64Extensible, misnamed })
    {
        const auto run = render ({ "--quiet", "--format", "wav32f", input.getFullPathName(), output.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << input.getFileName() << ": " << run.err;
        EXPECT_EQ (readBytes (output), readBytes (reference)) << input.getFileName();
    }

    // Refusals name what they refuse.
    const auto manyChannels = temp.folder.getChildFile ("many.wav");
    writeRawWav (manyChannels, 1, 65535, 16, false, juce::MemoryBlock (65535 * 2 * 4, true));
    const auto noChannels = temp.folder.getChildFile ("none.wav");
    writeRawWav (noChannels, 1, 0, 16, false, juce::MemoryBlock (64, true));
    // A mono header of a kind nothing here decodes (ADPCM).
    const auto adpcm = temp.folder.getChildFile ("adpcm.wav");
    writeRawWav (adpcm, 2, 1, 4, false, juce::MemoryBlock (64, true));
    const auto threeChannels = temp.folder.getChildFile ("three.wav");
    writeWav (threeChannels, 3, 44100.0, 100);
    const auto locked = temp.folder.getChildFile ("locked.wav");
    locked.replaceWithText ("a render the user wants kept");
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0444), 0);

    struct Case { juce::File input, output; const char* expected; };
    for (const auto& c : { Case { manyChannels, output, "has 65535 channels; mono and stereo are supported" },
                           Case { noChannels, output, "has 0 channels; mono and stereo are supported" },
                           Case { threeChannels, output, "has 3 channels; mono and stereo are supported" },
                           Case { adpcm, output, "not an audio file this build can decode" },
                           Case { temp.folder, output, "it is a directory, not a regular file" },
                           Case { mono, locked, "is write-protected" } })
    {
        const auto run = render ({ c.input.getFullPathName(), c.output.getFullPathName() });
        EXPECT_NE (run.exitCode, 0) << c.expected;
        EXPECT_NE (run.err.find (c.expected), std::string::npos) << run.err;
        EXPECT_EQ (lineCount (run.err), 1) << run.err;
    }
    EXPECT_EQ (locked.loadFileAsString(), "a render the user wants kept");
    ::chmod (locked.getFullPathName().toRawUTF8(), 0644);
}
