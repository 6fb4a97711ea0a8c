#include <sstream>

#include "cli/Renderer.h"
#include "support/TestSupport.h"

namespace
{
struct RenderRun
{
    int exitCode = 0;
    std::string out, err;
};

RenderRun render (const juce::StringArray& arguments)
{
    std::ostringstream out, err;
    RenderRun run;
    run.exitCode = Vantor::Cli::runRenderer (arguments, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

void writeWav (const juce::File& file, int channels, double sampleRate, int numSamples, int bits = 24)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    for (int channel = 0; channel < channels; ++channel)
        TestSupport::fillSine (buffer, channel, 220.0 * (channel + 1), sampleRate, 0.3f);

    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), sampleRate, (unsigned int) channels, bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
}

std::unique_ptr<juce::AudioFormatReader> readerFor (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}

class Renderer : public ::testing::Test
{
protected:
    TestSupport::TemporaryFolder temp;
    juce::File mono = temp.folder.getChildFile ("mono.wav");
    juce::File stereo = temp.folder.getChildFile ("stereo.wav");
    juce::File output = temp.folder.getChildFile ("out.wav");

    void SetUp() override
    {
        writeWav (mono, 1, 44100.0, 44100 / 2);
        writeWav (stereo, 2, 48000.0, 12345, 16);
    }
};
} // namespace

TEST_F (Renderer, RendersMonoToA24BitWavOfTheSameShape)
{
    const auto run = render ({ mono.getFullPathName(), output.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_NE (run.out.find ("Rendered 0.50 s"), std::string::npos) << run.out;
    EXPECT_NE (run.out.find ("real time"), std::string::npos);

    auto reader = readerFor (output);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->lengthInSamples, 44100 / 2);

    juce::AudioBuffer<float> buffer (1, 22050);
    reader->read (&buffer, 0, 22050, 0, true, false);
    // Clearly audible (above -40 dBFS RMS) without depending on the trained models' exact gain.
    EXPECT_GT (buffer.getRMSLevel (0, 11025, 11025), 0.01f);
}

TEST_F (Renderer, KeepsStereoAndHonoursOptions)
{
    struct Case { juce::StringArray extra; juce::File input; unsigned int channels; };
    const Case cases[] = {
        { {}, stereo, 2 },
        { { "--block-size", "1" }, stereo, 2 },
        { { "--block-size", "4096", "--set", "outputGainUi=-6" }, stereo, 2 },
        { { "--stereo-out", "--set", "isInStereo=off" }, mono, 2 },
    };

    for (const auto& c : cases)
    {
        auto arguments = c.extra;
        arguments.add (c.input.getFullPathName());
        arguments.add (output.getFullPathName());
        const auto run = render (arguments);
        ASSERT_EQ (run.exitCode, 0) << arguments.joinIntoString (" ") << ": " << run.err;

        auto reader = readerFor (output);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, c.channels);
        EXPECT_EQ (reader->lengthInSamples, readerFor (c.input)->lengthInSamples);
    }
}

TEST_F (Renderer, ErrorsAreOneLineAndNeverClobberTheOutput)
{
    output.replaceWithText ("precious");
    const auto missing = temp.folder.getChildFile ("missing.wav").getFullPathName();
    const auto notAudio = temp.folder.getChildFile ("notes.wav");
    notAudio.replaceWithText ("this is not audio");
    const auto out = output.getFullPathName();

    struct Case { juce::StringArray arguments; const char* expected; };
    const Case cases[] = {
        { { missing, out }, "no such file" },
        { { notAudio.getFullPathName(), out }, "not an audio file" },
        { { "--set", "noSuchParameter=1", mono.getFullPathName(), out }, "unknown parameter 'noSuchParameter'" },
        { { "--set", "inputGainUi=20", mono.getFullPathName(), out }, "out of range (-15.00 to 15.00)" },
        { { "--set", "isInStereo=maybe", mono.getFullPathName(), out }, "not a value for isInStereo" },
        { { "--set", "inputGainUi", mono.getFullPathName(), out }, "--set needs ID=VALUE" },
        { { "--preset", "No Such Preset", mono.getFullPathName(), out }, "unknown preset 'No Such Preset'" },
        { { "--block-size", "0", mono.getFullPathName(), out }, "--block-size" },
        { { "--bogus", mono.getFullPathName(), out }, "unknown option '--bogus'" },
        { { mono.getFullPathName() }, "expected INPUT and OUTPUT" },
        { { mono.getFullPathName(), mono.getFullPathName() }, "overwrite the input" },
        { { mono.getFullPathName(), temp.folder.getChildFile ("nowhere/out.wav").getFullPathName() }, "folder does not exist" },
        { { mono.getFullPathName(), temp.folder.getChildFile ("out.mp3").getFullPathName() }, "must be a .wav file" },
    };

    for (const auto& c : cases)
    {
        const auto run = render (c.arguments);
        EXPECT_NE (run.exitCode, 0) << c.expected;
        EXPECT_NE (run.err.find (c.expected), std::string::npos) << "expected '" << c.expected << "' in: " << run.err;
        EXPECT_EQ (std::count (run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ (output.loadFileAsString(), "precious");
    }

    // Nothing but the inputs and the untouched output is left behind.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFiles), 4);
}

TEST_F (Renderer, UnwritableOutputFolderFailsCleanly)
{
    const auto locked = temp.folder.getChildFile ("locked");
    locked.createDirectory();
    locked.setReadOnly (true);
    if (locked.getChildFile ("probe").create().wasOk())
        GTEST_SKIP() << "running with permissions that ignore read-only folders";

    const auto run = render ({ mono.getFullPathName(), locked.getChildFile ("out.wav").getFullPathName() });
    EXPECT_NE (run.exitCode, 0);
    EXPECT_NE (run.err.find ("cannot write"), std::string::npos) << run.err;
    locked.setReadOnly (false);
}

TEST_F (Renderer, ListsEveryParameterAndShowsHelp)
{
    const auto list = render ({ "--list-params" });
    ASSERT_EQ (list.exitCode, 0);
    MainAudioProcessor processor;
    EXPECT_EQ ((int) std::count (list.out.begin(), list.out.end(), '\n'), processor.getParameters().size());
    EXPECT_NE (list.out.find ("inputGain"), std::string::npos);
    EXPECT_NE (list.out.find ("-40.00 to 40.00"), std::string::npos);
    EXPECT_NE (list.out.find ("default 3.00"), std::string::npos);

    const auto help = render ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_NE (help.out.find ("Usage: vantor-render"), std::string::npos);
}

TEST_F (Renderer, ShowsProgressForLongFiles)
{
    const auto longInput = temp.folder.getChildFile ("long.wav");
    writeWav (longInput, 1, 8000.0, 8000 * 6);
    const auto run = render ({ longInput.getFullPathName(), output.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_NE (run.err.find ("100%"), std::string::npos);
}
