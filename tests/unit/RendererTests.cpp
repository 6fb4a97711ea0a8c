#include <map>
#include <sstream>

#include "RendererTestSupport.h"
#include "cli/Renderer.h"
#include "presets/PresetManager.h"
#include "support/SignalMeasures.h"
#include "support/TestSupport.h"

namespace
{
using namespace RendererTestSupport;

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

// --stereo-out plays a mono file as the plug-in plays a mono guitar on a
// stereo track: with both cabinets on, "Stereo" puts one in each ear, and
// off, both ears hear the same.
TEST_F (Renderer, StereoOutOfAMonoFileSpreadsTheCabinetsOnlyWithStereoOn)
{
    for (const auto stereoSwitch : { true, false })
    {
        const auto run = render ({ "--stereo-out", "--format", "wav32f", "--set", "rightImpulseResponseEnabled=on",
                                   "--set", "rightImpulseResponseIndex=7", "--set",
                                   stereoSwitch ? "isInStereo=on" : "isInStereo=off",
                                   mono.getFullPathName(), output.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.err;

        auto reader = readerFor (output);
        ASSERT_NE (reader, nullptr);
        ASSERT_EQ (reader->numChannels, 2u);
        juce::AudioBuffer<float> buffer (2, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);

        float largestDifference = 0.0f;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            largestDifference = juce::jmax (largestDifference, std::abs (buffer.getSample (0, i) - buffer.getSample (1, i)));
        EXPECT_GT (buffer.getRMSLevel (1, 0, buffer.getNumSamples()), 0.01f) << "Stereo " << stereoSwitch;
        if (stereoSwitch)
            EXPECT_GT (largestDifference, 0.01f);
        else
            EXPECT_EQ (largestDifference, 0.0f);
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

    // Not a terminal: a line per tenth, no carriage-return frames.
    EXPECT_EQ (run.err.find ('\r'), std::string::npos);
    EXPECT_EQ (std::count (run.err.begin(), run.err.end(), '\n'), 10) << run.err;

    // On a terminal: one bar redrawn in place.
    std::ostringstream out, err;
    ASSERT_EQ (Vantor::Cli::runRenderer ({ longInput.getFullPathName(), output.getFullPathName() }, out, err, true), 0);
    const auto bar = err.str();
    EXPECT_NE (bar.find ("\r["), std::string::npos);
    EXPECT_EQ (std::count (bar.begin(), bar.end(), '\n'), 1);
}

//==============================================================================
namespace
{
juce::AudioBuffer<float> readAll (const juce::File& file)
{
    auto reader = readerFor (file);
    juce::AudioBuffer<float> buffer;
    if (reader == nullptr)
        return buffer;
    buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

// Every stage off: the chain is its trims (+3 dB in) and its latency.
const juce::StringArray stagesOff { "--set", "pedalsEnabled=off", "--set", "ampEnabled=off", "--set",
                                    "enabledEq=off", "--set", "irProcessingEnabled=off" };
} // namespace

TEST_F (Renderer, StartsAtFullLevelAndLinesUpWithTheInput)
{
    // A constant from the very first sample comes out at once at its level.
    const auto constant = temp.folder.getChildFile ("constant.wav");
    juce::AudioBuffer<float> input (1, 4800);
    for (int i = 0; i < input.getNumSamples(); ++i)
        input.setSample (0, i, 0.25f);
    writeBuffer (constant, input, 48000.0, 32);

    auto arguments = stagesOff;
    arguments.addArray ({ "--format", "wav32f", constant.getFullPathName(), output.getFullPathName() });
    auto run = render (arguments);
    ASSERT_EQ (run.exitCode, 0) << run.err;
    auto rendered = readAll (output);
    ASSERT_EQ (rendered.getNumSamples(), input.getNumSamples());
    const auto expected = 0.25f * juce::Decibels::decibelsToGain (3.0f);
    for (const auto i : { 0, 1, 600, 4799 })
        EXPECT_NEAR (rendered.getSample (0, i), expected, 1.0e-4f) << "sample " << i;

    // Through the pedal board and the amp the output lines up with the input
    // at every rate: read by cross-correlation with broadband noise, as the
    // stages are nonlinear (a click's peak moves with the drive's shape);
    // --no-align keeps the latency, and the aligned render is exactly the
    // unaligned one without it.
    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto noiseFile = temp.folder.getChildFile ("noise.wav");
        juce::AudioBuffer<float> noise (1, 6000);
        juce::Random random (7);
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (0, i, 0.2f * (random.nextFloat() * 2.0f - 1.0f));
        writeBuffer (noiseFile, noise, sampleRate, 32);

        const auto latency = TestSupport::makePreparedProcessor (1, 1, sampleRate, 512)->getLatencySamples();
        std::map<bool, juce::AudioBuffer<float>> renders;
        for (const auto aligned : { true, false })
        {
            juce::StringArray withChain { "--set", "enabledEq=off", "--set", "irProcessingEnabled=off", "--set",
                                          "pedalsEnabled=on", "--set", "gateThreshold=0" };
            if (! aligned)
                withChain.add ("--no-align");
            withChain.addArray ({ "--format", "wav32f", noiseFile.getFullPathName(), output.getFullPathName() });
            run = render (withChain);
            ASSERT_EQ (run.exitCode, 0) << run.err;
            renders[aligned] = readAll (output);
            ASSERT_EQ (renders[aligned].getNumSamples(), noise.getNumSamples());
        }

        EXPECT_NEAR (TestSupport::delayOf (renders[false], noise, 2 * latency + 50), latency, 1) << sampleRate << " Hz";
        for (int i = 0; i + latency < noise.getNumSamples(); ++i)
            ASSERT_EQ (renders[true].getSample (0, i), renders[false].getSample (0, i + latency))
                << sampleRate << " Hz, sample " << i;
    }
}

TEST_F (Renderer, EveryFormatRoundTripsAndClippingIsNamed)
{
    // Hot enough that integer formats clip.
    auto reference = stagesOff;
    reference.addArray ({ "--set", "outputGainUi=15", "--format", "wav32f", mono.getFullPathName(), output.getFullPathName() });
    auto run = render (reference);
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (run.out.find ("clipped"), std::string::npos) << "floating point never clips";
    const auto floating = readAll (output);
    EXPECT_GT (floating.getMagnitude (0, 0, floating.getNumSamples()), 1.0f);

    struct Case { const char* format; const char* file; int bits; float tolerance; };
    for (const auto& c : { Case { "wav16", "out16.wav", 16, 1.0e-4f }, Case { "wav24", "out24.wav", 24, 1.0e-6f },
                           Case { "flac24", "out24.flac", 24, 1.0e-6f } })
    {
        const auto file = temp.folder.getChildFile (c.file);
        auto arguments = stagesOff;
        arguments.addArray ({ "--set", "outputGainUi=15", "--format", c.format, mono.getFullPathName(), file.getFullPathName() });
        run = render (arguments);
        ASSERT_EQ (run.exitCode, 0) << c.format << ": " << run.err;
        EXPECT_NE (run.out.find ("clipped samples; --format wav32f keeps them"), std::string::npos) << c.format << ": " << run.out;

        auto reader = readerFor (file);
        ASSERT_NE (reader, nullptr) << c.format;
        EXPECT_EQ ((int) reader->bitsPerSample, c.bits) << c.format;
        EXPECT_FALSE (reader->usesFloatingPointData) << c.format;
        const auto decoded = readAll (file);
        ASSERT_EQ (decoded.getNumSamples(), floating.getNumSamples()) << c.format;
        for (int i = 0; i < decoded.getNumSamples(); ++i)
            ASSERT_NEAR (decoded.getSample (0, i), juce::jlimit (-1.0f, 1.0f, floating.getSample (0, i)), c.tolerance + 1.0f / (1 << (c.bits - 1)))
                << c.format << " sample " << i;
    }

    // A format's extension must match.
    run = render ({ "--format", "flac24", mono.getFullPathName(), output.getFullPathName() });
    EXPECT_NE (run.exitCode, 0);
    EXPECT_NE (run.err.find ("must be a .flac file"), std::string::npos) << run.err;
    run = render ({ "--format", "mp3", mono.getFullPathName(), output.getFullPathName() });
    EXPECT_NE (run.err.find ("--format needs one of"), std::string::npos) << run.err;
}

TEST_F (Renderer, RendersAFolderOfTakesAndReportsTheOneThatFails)
{
    const auto takes = temp.folder.getChildFile ("takes");
    takes.createDirectory();
    writeWav (takes.getChildFile ("take 1.wav"), 1, 44100.0, 44100);
    writeWav (takes.getChildFile ("take 2.wav"), 2, 48000.0, 48000);
    takes.getChildFile ("broken.wav").replaceWithText ("not audio");
    takes.getChildFile ("notes.txt").replaceWithText ("not an input");
    const auto rendered = temp.folder.getChildFile ("rendered");

    const auto run = render ({ "--jobs", "2", "--json", "-o", rendered.getFullPathName(), takes.getFullPathName(),
                               mono.getFullPathName() });
    EXPECT_EQ (run.exitCode, 1) << "one file failed";
    EXPECT_NE (run.err.find ("broken.wav: cannot read"), std::string::npos) << run.err;

    for (const auto* name : { "take 1.wav", "take 2.wav", "mono.wav" })
    {
        auto reader = readerFor (rendered.getChildFile (name));
        ASSERT_NE (reader, nullptr) << name;
        EXPECT_GT (reader->lengthInSamples, 0) << name;
    }
    // Nothing else: no output for the broken take, no temporary files.
    EXPECT_EQ (rendered.getNumberOfChildFiles (juce::File::findFiles), 3);

    const auto summary = juce::JSON::parse (juce::String (run.out));
    ASSERT_TRUE (summary.isArray()) << run.out;
    ASSERT_EQ (summary.size(), 4);
    int failed = 0;
    for (const auto& file : *summary.getArray())
    {
        if (! (bool) file["ok"])
        {
            ++failed;
            EXPECT_TRUE (file["error"].toString().contains ("not an audio file"));
            continue;
        }
        EXPECT_GT ((double) file["duration_seconds"], 0.0);
        EXPECT_GT ((double) file["realtime_factor"], 0.0);
        EXPECT_LT ((double) file["peak_dbfs"], 0.0);
        EXPECT_TRUE (file["loudness_lufs"].isDouble()) << file["input"].toString();
        EXPECT_EQ ((int) file["clipped_samples"], 0);
    }
    EXPECT_EQ (failed, 1);
}

TEST_F (Renderer, PresetFilesPresetListsAndNothingCreatedOnTheSide)
{
    // A home of its own, so the preset folder's absence means something.
    const auto home = temp.folder.getChildFile ("home");
    home.createDirectory();
    const auto previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    const auto presetFolder = Service::PresetManager::getDefaultPresetsDirectory();
    ASSERT_TRUE (presetFolder.isAChildOf (home));

    auto list = render ({ "--list-presets" });
    ASSERT_EQ (list.exitCode, 0) << list.err;
    EXPECT_NE (list.out.find ("Default\n"), std::string::npos);
    EXPECT_NE (list.out.find ("KVLDEN\n"), std::string::npos);
    EXPECT_EQ (std::count (list.out.begin(), list.out.end(), '\n'), 32);

    // A preset file anywhere: this one switches processing off.
    const auto presetFile = temp.folder.getChildFile ("elsewhere/Bypass Everything.preset");
    presetFile.getParentDirectory().createDirectory();
    {
        MainProcessor author { Service::PresetManager::FolderPolicy::leaveAsIs };
        TestSupport::setParameter (author, "pluginEnabled", 0.0f);
        ASSERT_TRUE (TestSupport::getStateAsXml (author)->writeTo (presetFile));
    }
    auto run = render ({ "--quiet", "--preset-file", presetFile.getFullPathName(), mono.getFullPathName(),
                         output.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.out.empty() && run.err.empty()) << "--quiet: " << run.out << run.err;
    const auto in = readAll (mono), out = readAll (output);
    ASSERT_EQ (in.getNumSamples(), out.getNumSamples());
    for (int i = 0; i < in.getNumSamples(); ++i)
        ASSERT_EQ (out.getSample (0, i), in.getSample (0, i)) << i;

    run = render ({ "--preset-file", temp.folder.getChildFile ("missing.preset").getFullPathName(), mono.getFullPathName(),
                    output.getFullPathName() });
    EXPECT_NE (run.err.find ("no such file"), std::string::npos) << run.err;

    EXPECT_FALSE (presetFolder.exists()) << "the renderer reads presets but creates no folder";
    EXPECT_FALSE (presetFolder.getParentDirectory().exists());
    setenv ("HOME", previousHome.toRawUTF8(), 1);
}
