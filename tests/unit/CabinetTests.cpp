// The cabinet stage: which response each path plays after each action, how
// the two paths combine, what external files it accepts, and that the audio
// thread neither waits for nor allocates on behalf of the loader.
#include "support/AllocationCounter.h"
#include "support/StageSupport.h"
#include "support/TestSupport.h"

#include "BinaryData.h"
#include "stages/cabinet/ImpulseResponseProcessor.h"

#include <array>
#include <map>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int responseLength = 24000; // longer than any built-in response at 48 kHz

// Scale-free likeness of two signals: 1 for the same shape at any level.
double similarity (const float* a, const float* b, int length)
{
    double product = 0.0, energyA = 0.0, energyB = 0.0;
    for (int i = 0; i < length; ++i)
    {
        product += (double) a[i] * b[i];
        energyA += (double) a[i] * a[i];
        energyB += (double) b[i] * b[i];
    }
    return energyA > 0.0 && energyB > 0.0 ? product / std::sqrt (energyA * energyB) : 0.0;
}

juce::AudioBuffer<float> padded (const juce::AudioBuffer<float>& source, int length)
{
    juce::AudioBuffer<float> result (source.getNumChannels(), length);
    result.clear();
    for (int channel = 0; channel < source.getNumChannels(); ++channel)
        result.copyFrom (channel, 0, source, channel, 0, juce::jmin (length, source.getNumSamples()));
    return result;
}

struct Audio
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;
};

Audio readWith (juce::AudioFormatReader* rawReader)
{
    std::unique_ptr<juce::AudioFormatReader> reader (rawReader);
    if (reader == nullptr)
        return {};
    Audio audio { juce::AudioBuffer<float> ((int) reader->numChannels, (int) reader->lengthInSamples), reader->sampleRate };
    reader->read (&audio.buffer, 0, audio.buffer.getNumSamples(), 0, true, true);
    return audio;
}

Audio readBuiltIn (const char* fileName)
{
    int size = 0;
    const auto* data = ImpulseResponseReader::findEmbeddedFile (fileName, size);
    juce::WavAudioFormat wav;
    return readWith (wav.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));
}

Audio readFile (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return readWith (formats.createReaderFor (file));
}

// A made-up cabinet: decaying noise with a strong first sample, so trimming
// leaves it whole. Channels get their own noise.
juce::AudioBuffer<float> makeResponse (int channels, int length, int seed)
{
    juce::AudioBuffer<float> response (channels, length);
    for (int channel = 0; channel < channels; ++channel)
    {
        juce::Random random (seed + 101 * channel);
        for (int i = 0; i < length; ++i)
            response.setSample (channel, i, 0.5f * (2.0f * random.nextFloat() - 1.0f) * std::exp (-(float) i / (0.3f * (float) length)));
        response.setSample (channel, 0, 0.6f);
    }
    return response;
}

bool writeAudio (const juce::File& file, juce::AudioFormat& format, const juce::AudioBuffer<float>& audio,
                 double sampleRate, int bitsPerSample, int qualityIndex = 0)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (new juce::FileOutputStream (file));
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(),
                                                                             bitsPerSample, {}, qualityIndex));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

juce::File writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate = 44100.0, int bits = 24)
{
    juce::WavAudioFormat wav;
    EXPECT_TRUE (writeAudio (file, wav, audio, sampleRate, bits));
    return file;
}

// One cabinet with its own parameters, driven the way the main processor
// drives it: prepare, then push parameters and let the loader finish.
class CabinetRig
{
public:
    // Most built-in responses are at 44.1 kHz, where they play unresampled.
    explicit CabinetRig (double rate = 44100.0, int channelCount = 1, int blockSize = 512)
        : sampleRate (rate), channels (channelCount), maximumBlockSize (blockSize)
    {
        ImpulseResponseProcessor::addParameters (layout, parameters);
        cabinet.prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) channels });
        cabinet.reset();
        apply();
    }

    void apply()
    {
        cabinet.update (parameters, {});
        EXPECT_TRUE (cabinet.waitUntilIdle());
    }

    void run (juce::AudioBuffer<float>& buffer) { TestSupport::processInBlocks (cabinet, buffer, maximumBlockSize); }

    // The output for a unit impulse on every channel, played straight away.
    juce::AudioBuffer<float> impulseResponse (int length = responseLength)
    {
        juce::AudioBuffer<float> buffer (channels, length);
        buffer.clear();
        for (int channel = 0; channel < channels; ++channel)
            buffer.setSample (channel, 0, 1.0f);
        run (buffer);
        return buffer;
    }

    // The same after enough silence for any earlier tail and level ramp to die.
    juce::AudioBuffer<float> cleanImpulseResponse (int length = responseLength)
    {
        juce::AudioBuffer<float> silence (channels, length);
        silence.clear();
        run (silence);
        return impulseResponse (length);
    }

    const double sampleRate;
    const int channels;
    const int maximumBlockSize;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    IRParameters parameters;
    ImpulseResponseProcessor cabinet;
};

double likeness (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& response,
                 int outputChannel = 0, int responseChannel = 0)
{
    const auto expected = padded (response, output.getNumSamples());
    return similarity (output.getReadPointer (outputChannel), expected.getReadPointer (responseChannel), output.getNumSamples());
}

double likenessToBuiltIn (const juce::AudioBuffer<float>& output, const char* fileName)
{
    return likeness (output, readBuiltIn (fileName).buffer);
}

constexpr double sameShape = 0.9999;

void expectSilent (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        ASSERT_EQ (buffer.getMagnitude (channel, 0, buffer.getNumSamples()), 0.0f) << "channel " << channel;
}
} // namespace

//==============================================================================
TEST (Cabinet, MenuListsAndFileNames)
{
    const auto names = IRCatalogue::getDisplayNames();
    ASSERT_EQ (names.size(), 21);
    EXPECT_EQ (names[1], "AmpocalypseNow");
    EXPECT_EQ (names[15], "Brasco - Chainsaw Bliss");
    EXPECT_EQ (names[19], "<No Selected External IR>");
    EXPECT_EQ (names[20], "Load External IR...");

    juce::StringArray joined;
    joined.addArray (IRCatalogue::getDisplayNames (IRCatalogue::Group::rookery));
    joined.addArray (IRCatalogue::getDisplayNames (IRCatalogue::Group::tessaly));
    joined.addArray (IRCatalogue::getDisplayNames (IRCatalogue::Group::external));
    EXPECT_EQ (IRCatalogue::getDisplayNames (IRCatalogue::Group::rookery).size(), 15);
    EXPECT_EQ (IRCatalogue::getDisplayNames (IRCatalogue::Group::tessaly).size(), 4);
    EXPECT_EQ (joined, names);

    const auto files = IRCatalogue::getFileNames();
    ASSERT_EQ (files.size(), 21);
    EXPECT_EQ (IRCatalogue::getFileNameForDisplayName ("Cab-inFever"), "Cab-inFever.wav");
    EXPECT_EQ (IRCatalogue::getFileNameForDisplayName ("Kestrel - Mix Modern"), "KL_MIX_Modern.wav");
    EXPECT_EQ (IRCatalogue::getFileNameForDisplayName ("Load External IR..."), "load external");
    EXPECT_EQ (IRCatalogue::getFileNameForDisplayName ("nothing"), "");
}

TEST (Cabinet, ParametersSitInThreeGroupsInHostOrder)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    IRParameters parameters;
    ImpulseResponseProcessor::addParameters (layout, parameters);

    // The layout hands its groups over only through a value-tree state, so
    // the record is what gets checked here.
    EXPECT_EQ (parameters.irProcessingEnabled->getName (100), "IR Loader - Enabled");
    EXPECT_EQ (parameters.leftImpulseResponseEnabled->getName (100), "Left IR Prcoessor Enabled");
    EXPECT_TRUE (parameters.leftImpulseResponseEnabled->get());
    EXPECT_FALSE (parameters.rightImpulseResponseEnabled->get());
    EXPECT_FALSE (parameters.leftIrPolarityFlipped->get());
    EXPECT_EQ (parameters.leftImpulseResponseIndex->getIndex(), 1);
    EXPECT_EQ (parameters.rightImpulseResponseIndex->getIndex(), 1);
    EXPECT_EQ (parameters.rightImpulseResponseIndex->getName (100), "Right IR");
    EXPECT_EQ (parameters.leftImpulseResponseLevel->getLabel(), "dB");
    EXPECT_EQ (parameters.leftImpulseResponseLevel->range.start, -40.0f);
    EXPECT_EQ (parameters.leftImpulseResponseLevel->range.end, 20.0f);

    juce::RangedAudioParameter& level = *parameters.rightImpulseResponseLevel;
    EXPECT_EQ (level.getText (level.convertTo0to1 (-12.7f), 10), "-12");
    EXPECT_EQ (level.getText (level.convertTo0to1 (7.9f), 10), "7");
    EXPECT_NEAR (level.convertFrom0to1 (level.getValueForText ("-6.5")), -6.5f, 1.0e-4f);
}

TEST (Cabinet, ParameterGroupsInTheMainLayout)
{
    auto processor = TestSupport::makePreparedProcessor (1, 1);
    const auto& tree = processor->getParameterTree();
    const char* expected[][2] = { { "mainIRLoader", "Main - IR Loader" },
                                  { "leftIRLoader", "Main - Left IR Loader" },
                                  { "rightIRLoader", "Main - Right IR Loader" } };

    const auto groups = tree.getSubgroups (false);
    int found = -1;
    for (int i = 0; i < groups.size(); ++i)
        if (groups[i]->getID() == "mainIRLoader")
            found = i;
    ASSERT_GE (found, 0);
    ASSERT_LE (found + 3, groups.size());

    const char* ids[][4] = { { "irProcessingEnabled", nullptr, nullptr, nullptr },
                             { "leftImpulseResponseEnabled", "leftIrPolarityFlipped", "leftImpulseResponseLevel", "leftImpulseResponseIndex" },
                             { "rightImpulseResponseEnabled", "rightIrPolarityFlipped", "rightImpulseResponseLevel", "rightImpulseResponseIndex" } };
    for (int g = 0; g < 3; ++g)
    {
        const auto* group = groups[found + g];
        EXPECT_EQ (group->getID(), expected[g][0]);
        EXPECT_EQ (group->getName(), expected[g][1]);
        const auto parameters = group->getParameters (false);
        ASSERT_EQ (parameters.size(), g == 0 ? 1 : 4);
        for (int p = 0; p < parameters.size(); ++p)
            EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (parameters[p])->getParameterID(), ids[g][p]);
    }
}

//==============================================================================
TEST (Cabinet, AFreshCabinetPlaysAmpocalypseNowOnTheLeftPathFromTheFirstSample)
{
    CabinetRig rig;
    const auto first = rig.impulseResponse();
    EXPECT_GT (likenessToBuiltIn (first, "AmpocalypseNow.wav"), sameShape);
    EXPECT_LT (likenessToBuiltIn (first, "WattAReign.wav"), 0.9);

    // The right path is off, but it already holds the same response.
    *rig.parameters.leftImpulseResponseEnabled = false;
    *rig.parameters.rightImpulseResponseEnabled = true;
    rig.cabinet.update (rig.parameters, {});
    const auto right = rig.cleanImpulseResponse();
    const auto left = first;
    for (int i = 0; i < responseLength; ++i)
        ASSERT_NEAR (right.getSample (0, i), left.getSample (0, i), 1.0e-6f) << i;
}

TEST (Cabinet, BothPathsSumUnscaledAndCancelWithOnePolarityFlipped)
{
    CabinetRig rig (44100.0, 2);
    const auto single = rig.cleanImpulseResponse();

    *rig.parameters.rightImpulseResponseEnabled = true;
    rig.apply();
    const auto both = rig.cleanImpulseResponse();
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < responseLength; ++i)
            ASSERT_NEAR (both.getSample (channel, i), 2.0f * single.getSample (channel, i), 1.0e-7f) << i;

    *rig.parameters.rightIrPolarityFlipped = true;
    rig.apply();
    juce::AudioBuffer<float> noise (2, 8192);
    juce::Random random (3);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (channel, i, random.nextFloat() - 0.5f);
    rig.run (noise);
    expectSilent (noise);
}

// Spread (a mono guitar on a stereo output with "Stereo" on), each ear
// hears its own path. One response on both paths with the right one flipped
// shows it: summed they cancel, spread the left ear hears the left path and
// the right ear its negation. The switch fades over the gain ramp.
TEST (Cabinet, SpreadPathsPlayOneInEachEarAndTheSwitchFades)
{
    CabinetRig spread (44100.0, 2), leftOnly (44100.0, 2);
    *spread.parameters.rightImpulseResponseEnabled = true;
    *spread.parameters.rightIrPolarityFlipped = true;
    spread.apply();

    juce::AudioBuffer<float> noise (2, 8192);
    juce::Random random (9);
    for (int i = 0; i < noise.getNumSamples(); ++i)
        noise.setSample (0, i, random.nextFloat() - 0.5f);
    noise.copyFrom (1, 0, noise, 0, 0, noise.getNumSamples());
    auto reference = noise;

    spread.cabinet.setPathsSpread (true);
    spread.run (noise);
    leftOnly.run (reference);

    const auto rampSamples = (int) (Vantor::Filters::gainRampSeconds * 44100.0);
    for (int i = 0; i < noise.getNumSamples(); ++i)
    {
        const auto left = reference.getSample (0, i), right = -reference.getSample (1, i);
        if (i < rampSamples)
        {
            // The ramp's steps add up with a little rounding.
            const auto faded = 1.001f * (float) (i + 1) / (float) rampSamples;
            ASSERT_LE (std::abs (noise.getSample (0, i)), faded * std::abs (left) + 1.0e-6f) << i;
            ASSERT_LE (std::abs (noise.getSample (1, i)), faded * std::abs (right) + 1.0e-6f) << i;
            continue;
        }
        ASSERT_NEAR (noise.getSample (0, i), left, 1.0e-6f) << i;
        ASSERT_NEAR (noise.getSample (1, i), right, 1.0e-6f) << i;
    }

    // Back to the sum: silence again once the ramp is over.
    spread.cabinet.setPathsSpread (false);
    spread.run (noise);
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_LT (noise.getMagnitude (channel, rampSamples, noise.getNumSamples() - rampSamples), 1.0e-6f);
}

// Told that both channels carry the same audio, a mono response is
// convolved once and copied; a stereo one still plays its own channel in
// each ear, from a clean start.
TEST (Cabinet, IdenticalChannelsShareMonoResponsesButKeepStereoOnesApart)
{
    TestSupport::TemporaryFolder temporary;
    const auto stereoResponse = makeResponse (2, 3000, 31);
    const auto file = writeWav (temporary.folder.getChildFile ("Stereo Cab.wav"), stereoResponse);

    CabinetRig rig (44100.0, 2);
    rig.cabinet.setChannelsIdentical (true);
    const auto shared = rig.cleanImpulseResponse();
    EXPECT_TRUE (rig.cabinet.lastConvolvedOneChannelForTwo());
    EXPECT_GT (likenessToBuiltIn (shared, "AmpocalypseNow.wav"), sameShape);
    for (int i = 0; i < shared.getNumSamples(); ++i)
        ASSERT_EQ (shared.getSample (1, i), shared.getSample (0, i)) << i;

    rig.cabinet.setLeftExternalIR (file.getFullPathName());
    ASSERT_TRUE (rig.cabinet.waitUntilIdle());
    const auto apart = rig.impulseResponse();
    EXPECT_FALSE (rig.cabinet.lastConvolvedOneChannelForTwo());
    const auto played = readFile (file).buffer;
    EXPECT_GT (likeness (apart, played, 0, 0), sameShape);
    EXPECT_GT (likeness (apart, played, 1, 1), sameShape);
}

TEST (Cabinet, BothPathsOffOrBypassedPassTheInputUntouched)
{
    CabinetRig rig (44100.0, 2);
    juce::AudioBuffer<float> input (2, 1000);
    TestSupport::fillSine (input, 0, 220.0, 44100.0, 0.5f);
    TestSupport::fillSine (input, 1, 330.0, 44100.0, 0.25f);

    {
        juce::AudioBuffer<float> buffer (input);
        juce::dsp::AudioBlock<float> block (buffer);
        juce::dsp::ProcessContextReplacing<float> context (block);
        context.isBypassed = true;
        rig.cabinet.process (context);
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_EQ (0, std::memcmp (buffer.getReadPointer (channel), input.getReadPointer (channel), sizeof (float) * 1000));
    }

    *rig.parameters.leftImpulseResponseEnabled = false;
    rig.apply();
    juce::AudioBuffer<float> buffer (input);
    rig.run (buffer);
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ (0, std::memcmp (buffer.getReadPointer (channel), input.getReadPointer (channel), sizeof (float) * 1000));
}

TEST (Cabinet, LevelAndPolarityScaleTheOutput)
{
    CabinetRig rig;
    const auto reference = rig.cleanImpulseResponse();
    const auto peakIndex = [&reference]
    {
        int index = 0;
        for (int i = 0; i < reference.getNumSamples(); ++i)
            if (std::abs (reference.getSample (0, i)) > std::abs (reference.getSample (0, index)))
                index = i;
        return index;
    }();

    struct Case { float levelDb; bool flipped; float expectedGain; };
    const Case cases[] = { { -40.0f, false, 0.01f }, { -12.0f, false, std::pow (10.0f, -0.6f) },
                           { 6.0f, true, -std::pow (10.0f, 0.3f) }, { 0.0f, true, -1.0f } };
    for (const auto& testCase : cases)
    {
        *rig.parameters.leftImpulseResponseLevel = testCase.levelDb;
        *rig.parameters.leftIrPolarityFlipped = testCase.flipped;
        rig.apply();
        const auto output = rig.cleanImpulseResponse();
        EXPECT_NEAR (output.getSample (0, peakIndex) / reference.getSample (0, peakIndex), testCase.expectedGain,
                     std::abs (testCase.expectedGain) * 1.0e-4f)
            << testCase.levelDb << " dB";
        EXPECT_GT (likeness (output, reference) * (testCase.flipped ? -1.0 : 1.0), sameShape);
    }
}

TEST (Cabinet, EveryBuiltInEntryPlaysItsOwnFile)
{
    CabinetRig rig44 (44100.0), rig48 (48000.0);
    const auto files = IRCatalogue::getFileNames();
    for (int index = 0; index < IRCatalogue::numBuiltIn; ++index)
    {
        // Each plays at its own rate, so it is not resampled.
        auto& rig = readBuiltIn (files[index].toRawUTF8()).sampleRate == 48000.0 ? rig48 : rig44;
        *rig.parameters.leftImpulseResponseIndex = index;
        rig.apply();
        EXPECT_GT (likenessToBuiltIn (rig.cleanImpulseResponse(), files[index].toRawUTF8()), sameShape) << files[index];
    }
}

//==============================================================================
TEST (Cabinet, ChoosingTheExternalPlaceholderKeepsTheResponseUntilTheNextReload)
{
    CabinetRig rig;
    *rig.parameters.leftImpulseResponseIndex = 19;
    rig.apply();
    EXPECT_GT (likenessToBuiltIn (rig.cleanImpulseResponse(), "AmpocalypseNow.wav"), sameShape);

    // Flipping the polarity twice is two reloads; with no external file the
    // placeholder entry names no resource and gets the fallback.
    *rig.parameters.leftIrPolarityFlipped = true;
    rig.apply();
    *rig.parameters.leftIrPolarityFlipped = false;
    rig.apply();
    EXPECT_GT (likenessToBuiltIn (rig.cleanImpulseResponse(), "WattAReign.wav"), sameShape);

    // A reload asked for by the other path reads this one too.
    *rig.parameters.leftImpulseResponseIndex = 1;
    rig.apply();
    EXPECT_GT (likenessToBuiltIn (rig.cleanImpulseResponse(), "AmpocalypseNow.wav"), sameShape);
    *rig.parameters.leftImpulseResponseIndex = 20;
    rig.apply();
    *rig.parameters.rightIrPolarityFlipped = true;
    rig.apply();
    EXPECT_GT (likenessToBuiltIn (rig.cleanImpulseResponse(), "WattAReign.wav"), sameShape);
}

TEST (Cabinet, AnExternalFileWinsOverTheMenuUntilCleared)
{
    TestSupport::TemporaryFolder temporary;
    const auto response = makeResponse (1, 3000, 7);
    const auto file = writeWav (temporary.folder.getChildFile ("My Cab.wav"), response);

    CabinetRig rig;
    rig.cabinet.setLeftExternalIR (file.getFullPathName());
    ASSERT_TRUE (rig.cabinet.waitUntilIdle());
    EXPECT_EQ (rig.cabinet.getLeftExternalIR(), file.getFullPathName());
    EXPECT_EQ (rig.cabinet.getRightExternalIR(), "");
    EXPECT_GT (likeness (rig.impulseResponse(), readFile (file).buffer), sameShape);

    *rig.parameters.leftImpulseResponseIndex = 5;
    rig.apply();
    EXPECT_GT (likeness (rig.cleanImpulseResponse(), readFile (file).buffer), sameShape);

    rig.cabinet.setLeftExternalIR (juce::String());
    ASSERT_TRUE (rig.cabinet.waitUntilIdle());
    EXPECT_GT (likenessToBuiltIn (rig.impulseResponse(), "FretNotMyFriend.wav"), sameShape);
}

TEST (Cabinet, AVanishedExternalFileFallsBackToTheMenuChoice)
{
    TestSupport::TemporaryFolder temporary;
    const auto file = writeWav (temporary.folder.getChildFile ("gone.wav"), makeResponse (1, 3000, 8));

    CabinetRig rig;
    *rig.parameters.rightImpulseResponseIndex = 3;
    *rig.parameters.rightImpulseResponseEnabled = true;
    *rig.parameters.leftImpulseResponseEnabled = false;
    rig.apply();
    rig.cabinet.setRightExternalIR (file);
    ASSERT_TRUE (rig.cabinet.waitUntilIdle());
    EXPECT_GT (likeness (rig.cleanImpulseResponse(), readFile (file).buffer), sameShape);

    ASSERT_TRUE (file.deleteFile());
    *rig.parameters.rightIrPolarityFlipped = true;
    rig.apply();
    *rig.parameters.rightIrPolarityFlipped = false;
    rig.apply();
    EXPECT_GT (likenessToBuiltIn (rig.cleanImpulseResponse(), "Cab-inFever.wav"), sameShape);
    EXPECT_EQ (rig.cabinet.getRightExternalIR(), file.getFullPathName()) << "the stored path stays";

    // Once the file is back, the next reload plays it again.
    writeWav (file, makeResponse (1, 3000, 8));
    rig.cabinet.reloadImpulseResponses();
    ASSERT_TRUE (rig.cabinet.waitUntilIdle());
    EXPECT_GT (likeness (rig.cleanImpulseResponse(), readFile (file).buffer), sameShape);
}

TEST (Cabinet, SettingTheSamePathTwiceReloadsOnce)
{
    TestSupport::TemporaryFolder temporary;
    const auto response = makeResponse (1, 6000, 9);
    const auto file = writeWav (temporary.folder.getChildFile ("a.wav"), response);
    const auto twin = writeWav (temporary.folder.getChildFile ("twin.wav"), response);

    CabinetRig rig;
    rig.cabinet.setLeftExternalIR (file.getFullPathName());
    ASSERT_TRUE (rig.cabinet.waitUntilIdle());
    const auto whole = rig.cleanImpulseResponse (8192);

    // A reload resets the convolution, which would cut the ringing tail.
    const auto tailAfterSetting = [&rig] (const juce::File& path)
    {
        juce::AudioBuffer<float> head (1, 1024), tail (1, 8192 - 1024);
        head.clear();
        tail.clear();
        head.setSample (0, 0, 1.0f);
        rig.run (head);
        rig.cabinet.setLeftExternalIR (path.getFullPathName());
        EXPECT_TRUE (rig.cabinet.waitUntilIdle());
        rig.run (tail);
        return tail;
    };

    const auto unchanged = tailAfterSetting (file);
    for (int i = 0; i < unchanged.getNumSamples(); ++i)
        ASSERT_NEAR (unchanged.getSample (0, i), whole.getSample (0, 1024 + i), 1.0e-6f) << i;

    const auto reloaded = tailAfterSetting (twin);
    expectSilent (reloaded);
}

TEST (Cabinet, ExternalFilesInEveryReadableFormat)
{
    TestSupport::TemporaryFolder temporary;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    struct Case { const char* name; juce::AudioFormat* format; int bits; int channels; double rate; double likeness; };
    const Case cases[] = {
        { "mono16.wav", &wav, 16, 1, 48000.0, sameShape },
        { "mono24.wav", &wav, 24, 1, 48000.0, sameShape },
        { "mono32f.wav", &wav, 32, 1, 48000.0, sameShape },
        { "stereo16.wav", &wav, 16, 2, 48000.0, sameShape },
        { "stereo24.wav", &wav, 24, 2, 48000.0, sameShape },
        { "stereo32f.wav", &wav, 32, 2, 48000.0, sameShape },
        { "mono24.aiff", &aiff, 24, 1, 48000.0, sameShape },
        { "stereo16.aiff", &aiff, 16, 2, 48000.0, sameShape },
        { "mono24.flac", &flac, 24, 1, 48000.0, sameShape },
        { "stereo16.flac", &flac, 16, 2, 48000.0, sameShape },
        { "stereo.ogg", &ogg, 16, 2, 48000.0, 0.98 },
    };

    CabinetRig rig (48000.0, 2);
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        const auto file = temporary.folder.getChildFile (testCase.name);
        const auto quality = testCase.format == &ogg ? ogg.getQualityOptions().size() - 1 : 0;
        ASSERT_TRUE (writeAudio (file, *testCase.format, makeResponse (testCase.channels, 4000, 11), testCase.rate,
                                 testCase.bits, quality));
        const auto written = readFile (file);
        ASSERT_EQ (written.buffer.getNumChannels(), testCase.channels);

        rig.cabinet.setLeftExternalIR (file.getFullPathName());
        ASSERT_TRUE (rig.cabinet.waitUntilIdle());
        const auto output = rig.impulseResponse (8192);

        // A mono file plays on both channels; a stereo one keeps its sides apart.
        const auto rightSource = testCase.channels == 2 ? 1 : 0;
        EXPECT_GT (likeness (output, written.buffer, 0, 0), testCase.likeness);
        EXPECT_GT (likeness (output, written.buffer, 1, rightSource), testCase.likeness);
        if (testCase.channels == 2)
        {
            EXPECT_LT (std::abs (likeness (output, written.buffer, 0, 1)), 0.2);
        }
    }
}

TEST (Cabinet, UnreadableFilesLeaveTheSideAsItWasAndFoldersAreIgnored)
{
    TestSupport::TemporaryFolder temporary;
    const auto good = writeWav (temporary.folder.getChildFile ("good.wav"), makeResponse (1, 3000, 12));

    const auto corrupt = temporary.folder.getChildFile ("corrupt.wav");
    juce::MemoryBlock garbage (5000);
    juce::Random (13).fillBitsRandomly (garbage.getData(), garbage.getSize());
    corrupt.replaceWithData (garbage.getData(), garbage.getSize());

    const auto empty = temporary.folder.getChildFile ("empty.wav");
    empty.create();

    const auto noFrames = writeWav (temporary.folder.getChildFile ("noframes.wav"), juce::AudioBuffer<float> (1, 0));

    const auto folder = temporary.folder.getChildFile ("folder.wav");
    folder.createDirectory();

    CabinetRig rig;
    rig.cabinet.setLeftExternalIR (good.getFullPathName());
    ASSERT_TRUE (rig.cabinet.waitUntilIdle());

    for (const auto& unreadable : { corrupt, empty, noFrames })
    {
        rig.cabinet.setLeftExternalIR (unreadable.getFullPathName());
        ASSERT_TRUE (rig.cabinet.waitUntilIdle());
        const auto output = rig.cleanImpulseResponse();
        EXPECT_TRUE (TestSupport::allFinite (output));
        EXPECT_GT (likeness (output, readFile (good).buffer), sameShape) << unreadable.getFileName();
    }

    rig.cabinet.setLeftExternalIR (folder.getFullPathName());
    ASSERT_TRUE (rig.cabinet.waitUntilIdle());
    EXPECT_GT (likenessToBuiltIn (rig.cleanImpulseResponse(), "AmpocalypseNow.wav"), sameShape);

    rig.cabinet.setLeftExternalIR ("not/an/absolute/path.wav");
    ASSERT_TRUE (rig.cabinet.waitUntilIdle());
    EXPECT_GT (likenessToBuiltIn (rig.cleanImpulseResponse(), "AmpocalypseNow.wav"), sameShape);
}

//==============================================================================
namespace
{
// Files a preset or a session may name as a cabinet, none of them usable.
// Each is made in the folder and named after what it is.
struct HostileFile
{
    const char* name;
    const char* reason; // a part of what the cabinet says is wrong with it
    std::function<bool (const juce::File&)> make;
};

juce::File writeFloatWav (const juce::File& file, float value, double rate = 44100.0)
{
    juce::AudioBuffer<float> audio (1, 2000);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, value);
    return writeWav (file, audio, rate, 32);
}

std::vector<HostileFile> hostileFiles()
{
    return {
        { "fifo.wav", "not a regular file",
          [] (const juce::File& f) { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; } },
        { "zero-link.wav", "not a regular file",
          [] (const juce::File& f) { return juce::File ("/dev/zero").createSymbolicLink (f, true); } },
        { "empty.wav", "it is empty", [] (const juce::File& f) { return f.create().wasOk(); } },
        { "header-only.wav", "holds no audio",
          [] (const juce::File& f) { return writeWav (f, juce::AudioBuffer<float> (1, 0)).existsAsFile(); } },
        { "text_renamed.wav", "not a WAV",
          [] (const juce::File& f) { return f.replaceWithText ("These are my favourite cabinets:\n1. The big one\n"); } },
        { "random.wav", "not a WAV",
          [] (const juce::File& f)
          {
              juce::MemoryBlock bytes (6000);
              juce::Random (21).fillBitsRandomly (bytes.getData(), bytes.getSize());
              return f.replaceWithData (bytes.getData(), bytes.getSize());
          } },
        { "zeros.wav", "silent", [] (const juce::File& f) { return writeFloatWav (f, 0.0f).existsAsFile(); } },
        { "nan.wav", "not numbers",
          [] (const juce::File& f) { return writeFloatWav (f, std::numeric_limits<float>::quiet_NaN()).existsAsFile(); } },
        { "huge-values.wav", "far too loud", [] (const juce::File& f) { return writeFloatWav (f, 1.0e20f).existsAsFile(); } },
        { "999hz.wav", "sample rate (999 Hz)",
          [] (const juce::File& f) { return writeWav (f, makeResponse (1, 500, 22), 999.0, 24).existsAsFile(); } },
        { "oversized.wav", "larger than",
          [] (const juce::File& f)
          {
              // Sparse: the size is there without the bytes.
              return f.create().wasOk()
                     && ::truncate (f.getFullPathName().toRawUTF8(),
                                    (off_t) ImpulseResponseReader::maximumFileBytes + 1) == 0;
          } },
    };
}

struct HostileFolder
{
    HostileFolder()
    {
        for (const auto& hostile : hostileFiles())
        {
            const auto file = temporary.folder.getChildFile (hostile.name);
            EXPECT_TRUE (hostile.make (file)) << hostile.name;
            files.push_back (file);
        }
    }

    TestSupport::TemporaryFolder temporary;
    std::vector<juce::File> files;
};

void expectRefused (const ImpulseResponseProcessor& cabinet, const HostileFile& hostile)
{
    const auto problem = cabinet.getStatus (true).problem;
    EXPECT_TRUE (problem.contains (hostile.name)) << problem;
    EXPECT_TRUE (problem.contains (hostile.reason)) << problem;
}
} // namespace

// Every load below ends (a FIFO would hang it, which the test timeout
// catches) with a cabinet playing: the menu's choice on a fresh cabinet.
TEST (Cabinet, HostileFilesOnAFreshCabinetPlayTheMenuChoiceAndSayWhy)
{
    HostileFolder folder;
    const auto cases = hostileFiles();

    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (cases[i].name);
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        IRParameters parameters;
        ImpulseResponseProcessor::addParameters (layout, parameters);
        *parameters.leftImpulseResponseIndex = 5;

        // The path comes first, as a restored session sets it, then the
        // stage is prepared: nothing has played on this side yet.
        ImpulseResponseProcessor cabinet;
        cabinet.setLeftExternalIR (folder.files[i].getFullPathName());
        cabinet.update (parameters, {});
        cabinet.prepare ({ 44100.0, 512, 1 });
        ASSERT_TRUE (cabinet.waitUntilIdle());

        juce::AudioBuffer<float> output (1, responseLength);
        output.clear();
        output.setSample (0, 0, 1.0f);
        TestSupport::processInBlocks (cabinet, output, 512);
        EXPECT_TRUE (TestSupport::allFinite (output));
        EXPECT_GT (likenessToBuiltIn (output, "FretNotMyFriend.wav"), sameShape);

        expectRefused (cabinet, cases[i]);
        EXPECT_EQ (cabinet.getStatus (true).builtInChoice, 5);
        EXPECT_EQ (cabinet.getStatus (true).externalPath, "");
        EXPECT_EQ (cabinet.getLeftExternalIR(), "") << "an unusable file is let go";
    }
}

TEST (Cabinet, HostileFilesKeepTheResponseThatPlayedBefore)
{
    HostileFolder folder;
    const auto cases = hostileFiles();
    const auto good = writeWav (folder.temporary.folder.getChildFile ("good.wav"), makeResponse (1, 3000, 23));

    // After an external file, and after a built-in entry when the player
    // went for "Load External IR..." (which names no response of its own).
    CabinetRig afterFile, afterBuiltIn;
    afterFile.cabinet.setLeftExternalIR (good.getFullPathName());
    ASSERT_TRUE (afterFile.cabinet.waitUntilIdle());
    *afterBuiltIn.parameters.leftImpulseResponseIndex = 7;
    afterBuiltIn.apply();
    *afterBuiltIn.parameters.leftImpulseResponseIndex = IRCatalogue::loadExternalChoice;
    afterBuiltIn.apply();

    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (cases[i].name);
        afterFile.cabinet.setLeftExternalIR (folder.files[i].getFullPathName());
        ASSERT_TRUE (afterFile.cabinet.waitUntilIdle());
        const auto output = afterFile.cleanImpulseResponse();
        EXPECT_TRUE (TestSupport::allFinite (output));
        EXPECT_GT (likeness (output, readFile (good).buffer), sameShape);
        expectRefused (afterFile.cabinet, cases[i]);
        EXPECT_EQ (afterFile.cabinet.getStatus (true).externalPath, good.getFullPathName());
        EXPECT_EQ (afterFile.cabinet.getLeftExternalIR(), good.getFullPathName()) << "the stored path is what plays";

        afterBuiltIn.cabinet.setLeftExternalIR (folder.files[i].getFullPathName());
        ASSERT_TRUE (afterBuiltIn.cabinet.waitUntilIdle());
        EXPECT_GT (likenessToBuiltIn (afterBuiltIn.cleanImpulseResponse(), "MarshmallowMauler.wav"), sameShape);
        expectRefused (afterBuiltIn.cabinet, cases[i]);
        EXPECT_EQ (afterBuiltIn.cabinet.getStatus (true).builtInChoice, 7);
    }
}

TEST (Cabinet, AFileOneSideCannotUseChangesNothingForTheOther)
{
    HostileFolder folder;
    const auto good = writeWav (folder.temporary.folder.getChildFile ("good.wav"), makeResponse (1, 3000, 24));

    CabinetRig rig;
    *rig.parameters.leftImpulseResponseEnabled = false;
    *rig.parameters.rightImpulseResponseEnabled = true;
    rig.apply();
    rig.cabinet.setLeftExternalIR (folder.files.front().getFullPathName()); // the FIFO
    rig.cabinet.setRightExternalIR (good.getFullPathName());
    ASSERT_TRUE (rig.cabinet.waitUntilIdle());
    EXPECT_GT (likeness (rig.cleanImpulseResponse(), readFile (good).buffer), sameShape);
    EXPECT_EQ (rig.cabinet.getStatus (false).problem, "");
    EXPECT_EQ (rig.cabinet.getStatus (false).externalPath, good.getFullPathName());
}

TEST (Cabinet, AMissingFileKeepsItsPlaceAndSaysSo)
{
    TestSupport::TemporaryFolder temporary;
    const auto missing = temporary.folder.getChildFile ("gone.wav");

    CabinetRig rig;
    rig.cabinet.setLeftExternalIR (missing.getFullPathName());
    ASSERT_TRUE (rig.cabinet.waitUntilIdle());
    const auto status = rig.cabinet.getStatus (true);
    EXPECT_EQ (status.problem, "The file \"gone.wav\" could not be used: it could not be found");
    EXPECT_EQ (status.builtInChoice, IRCatalogue::defaultChoice);
    EXPECT_EQ (rig.cabinet.getLeftExternalIR(), missing.getFullPathName());
}

TEST (Cabinet, TheFallbackChoiceIsTheReadersFallbackResponse)
{
    EXPECT_STREQ (IRCatalogue::getFileName (IRCatalogue::fallbackChoice), ImpulseResponseReader::fallbackFileName);
    for (const auto choice : { IRCatalogue::externalPlaceholderChoice, IRCatalogue::loadExternalChoice })
        EXPECT_EQ (IRCatalogue::builtInPlayedFor (choice), IRCatalogue::fallbackChoice);
}

TEST (Cabinet, ExternalFilesAreCutToTenSeconds)
{
    TestSupport::TemporaryFolder temporary;
    constexpr double rate = 8000.0;
    const int frames = (int) (12.0 * rate);

    juce::AudioBuffer<float> long_ (1, frames);
    juce::Random random (14);
    for (int i = 0; i < frames; ++i)
        long_.setSample (0, i, 0.3f * (2.0f * random.nextFloat() - 1.0f));
    const auto file = writeWav (temporary.folder.getChildFile ("song.wav"), long_, rate, 16);

    CabinetRig rig (rate);
    rig.cabinet.setLeftExternalIR (file.getFullPathName());
    ASSERT_TRUE (rig.cabinet.waitUntilIdle());
    const auto output = rig.impulseResponse (frames);

    const auto cut = (int) (ImpulseResponseReader::maximumLengthSeconds * rate);
    const auto before = output.getMagnitude (0, cut - 800, 800);
    const auto after = output.getMagnitude (0, cut + 1, frames - cut - 1);
    EXPECT_GT (before, 0.0f);
    EXPECT_LT (after, before * 1.0e-4f);
}

TEST (Cabinet, BuiltInResponsesKeepTheirSoundAtEveryHostRate)
{
    // The response is resampled to the host rate: its length in seconds, the
    // shape of its spectrum and its level must not depend on the rate it
    // plays at.
    const auto spectrumAt = [] (const float* samples, int length, double sampleRate, double frequency)
    {
        const auto step = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * frequency / sampleRate);
        std::complex<double> rotation (1.0, 0.0), sum (0.0, 0.0);
        for (int i = 0; i < length; ++i)
        {
            sum += rotation * (double) samples[i];
            rotation *= step;
        }
        return 20.0 * std::log10 (std::abs (sum));
    };
    const double frequencies[] = { 150.0, 500.0, 2000.0, 5000.0 };
    constexpr double referenceHz = 1000.0;

    struct Choice { int index; const char* fileName; };
    for (const auto& choice : { Choice { 1, "AmpocalypseNow.wav" }, Choice { 15, "BrascoChainsawBliss.wav" } })
    {
        const auto original = readBuiltIn (choice.fileName);
        const auto* raw = original.buffer.getReadPointer (0);
        const auto rawLength = original.buffer.getNumSamples();
        const auto lastAudible = [] (const float* samples, int length, float threshold)
        {
            for (int i = length; --i >= 0;)
                if (std::abs (samples[i]) >= threshold)
                    return i;
            return 0;
        };
        const auto rawPeak = original.buffer.getMagnitude (0, 0, rawLength);
        const auto rawSeconds = lastAudible (raw, rawLength, rawPeak * 1.0e-3f) / original.sampleRate;

        std::map<double, double> levelAtReference;
        for (const auto hostRate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        {
            SCOPED_TRACE (juce::String (choice.fileName) + " at " + juce::String (hostRate));
            CabinetRig rig (hostRate);
            *rig.parameters.leftImpulseResponseIndex = choice.index;
            rig.apply();
            const auto output = rig.impulseResponse ((int) hostRate);
            const auto* played = output.getReadPointer (0);
            const auto peak = output.getMagnitude (0, 0, output.getNumSamples());

            const auto playedSeconds = lastAudible (played, output.getNumSamples(), peak * 1.0e-3f) / hostRate;
            EXPECT_NEAR (playedSeconds, rawSeconds, 0.03 * rawSeconds);

            for (const auto frequency : frequencies)
            {
                const auto expected = spectrumAt (raw, rawLength, original.sampleRate, frequency)
                                      - spectrumAt (raw, rawLength, original.sampleRate, referenceHz);
                const auto actual = spectrumAt (played, output.getNumSamples(), hostRate, frequency)
                                    - spectrumAt (played, output.getNumSamples(), hostRate, referenceHz);
                EXPECT_NEAR (actual, expected, 1.0) << frequency << " Hz";
            }
            levelAtReference[hostRate] = spectrumAt (played, output.getNumSamples(), hostRate, referenceHz);
        }
        for (const auto& [hostRate, level] : levelAtReference)
            EXPECT_NEAR (level, levelAtReference[48000.0], 0.5) << choice.fileName << " at " << hostRate << " Hz";
    }
}

//==============================================================================
TEST (Cabinet, TheAudioThreadTakesOverLoadsWithoutWaitingOrAllocating)
{
    TestSupport::TemporaryFolder temporary;
    const auto file = writeWav (temporary.folder.getChildFile ("async.wav"), makeResponse (2, 3000, 15));
    const auto expected = readFile (file).buffer;

    CabinetRig rig (44100.0, 2, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::Random random (16);

    // Parameter changes, including ones that ask for reloads, cost the audio
    // thread nothing on the heap.
    for (int round = 0; round < 20; ++round)
    {
        *rig.parameters.leftImpulseResponseIndex = random.nextInt (21);
        *rig.parameters.rightImpulseResponseIndex = random.nextInt (21);
        *rig.parameters.leftIrPolarityFlipped = random.nextBool();
        *rig.parameters.rightImpulseResponseEnabled = random.nextBool();
        *rig.parameters.leftImpulseResponseLevel = random.nextFloat() * 60.0f - 40.0f;
        for (int block = 0; block < 4; ++block)
        {
            TestSupport::fillSine (buffer, 0, 200.0, 48000.0, 0.5f, block * 256);
            TestSupport::fillSine (buffer, 1, 300.0, 48000.0, 0.5f, block * 256);
            AllocationCounter::Scope scope;
            if (block == 0)
                rig.cabinet.update (rig.parameters, {});
            rig.run (buffer);
            ASSERT_EQ (scope.allocations(), 0u) << "round " << round;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    *rig.parameters.leftImpulseResponseIndex = 1;
    *rig.parameters.leftIrPolarityFlipped = false;
    *rig.parameters.leftImpulseResponseLevel = 0.0f;
    *rig.parameters.rightImpulseResponseEnabled = false;
    rig.apply();

    // A file picked on the message thread reaches the audio thread through
    // the pending slot, with no help from waitUntilIdle.
    rig.cabinet.setLeftExternalIR (file.getFullPathName());
    // Each probe outlasts the response, so no tail reaches the next one.
    juce::AudioBuffer<float> probe (2, 4096);
    bool arrived = false;
    for (int attempt = 0; attempt < 1000 && ! arrived; ++attempt)
    {
        probe.clear();
        probe.setSample (0, 0, 1.0f);
        probe.setSample (1, 0, 1.0f);
        {
            AllocationCounter::Scope scope;
            rig.run (probe);
            ASSERT_EQ (scope.allocations(), 0u);
        }
        arrived = likeness (probe, expected, 0, 0) > 0.999 && likeness (probe, expected, 1, 1) > 0.999;
        if (! arrived)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    EXPECT_TRUE (arrived);
}

//==============================================================================
namespace
{
struct RecordingListener : ImpulseResponseProcessor::Listener
{
    void leftExternalIRChanged (ImpulseResponseProcessor&, juce::String path) override { calls.add ("left " + path); }
    void rightExternalIRChanged (ImpulseResponseProcessor&, juce::String path) override { calls.add ("right " + path); }
    juce::StringArray calls;
};

void setIfPresent (MainProcessor& processor, const char* parameterId, float value)
{
    if (processor.getValueTreeState().getParameter (parameterId) != nullptr)
        TestSupport::setParameter (processor, parameterId, value);
}
} // namespace

TEST (Cabinet, TheMainProcessorPlaysTheChosenCabinetFromItsFirstBlocks)
{
    auto processor = TestSupport::makePreparedProcessor (1, 1, 44100.0, 512);
    for (const auto* stage : { "pedalsEnabled", "ampEnabled", "enabledEq" })
        setIfPresent (*processor, stage, 0.0f);
    setIfPresent (*processor, "inputGain", 0.0f);
    TestSupport::settle (*processor, 1, 512, 10);

    juce::AudioBuffer<float> buffer (1, responseLength);
    buffer.clear();
    buffer.setSample (0, 0, 0.25f);
    juce::MidiBuffer midi;
    for (int start = 0; start < responseLength; start += 512)
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 1, start, juce::jmin (512, responseLength - start));
        processor->processBlock (block, midi);
    }

    // The response starts after the processor's latency.
    const auto latency = processor->getLatencySamples();
    juce::AudioBuffer<float> response (1, responseLength - latency);
    response.copyFrom (0, 0, buffer, 0, latency, response.getNumSamples());
    EXPECT_GT (likenessToBuiltIn (response, "AmpocalypseNow.wav"), sameShape);
}

TEST (Cabinet, RestoredStateSetsThePathsAndTellsListenersEvenForAMissingFile)
{
    TestSupport::TemporaryFolder temporary;
    const auto present = writeWav (temporary.folder.getChildFile ("present.wav"), makeResponse (1, 2000, 17));
    const auto missing = temporary.folder.getChildFile ("missing.wav");

    auto processor = TestSupport::makePreparedProcessor (1, 1);
    RecordingListener listener;
    processor->getCabinet().addListener (&listener);

    auto state = TestSupport::getStateAsXml (*processor);
    ASSERT_NE (state, nullptr);
    auto* customIRs = state->getChildByName ("CustomIRs");
    ASSERT_NE (customIRs, nullptr);
    customIRs->setAttribute ("LeftIR", missing.getFullPathName());
    customIRs->setAttribute ("RightIR", present.getFullPathName());
    TestSupport::setStateFromXml (*processor, *state);

    EXPECT_EQ (listener.calls, juce::StringArray ("left " + missing.getFullPathName(), "right " + present.getFullPathName()));
    EXPECT_EQ (processor->getCabinet().getLeftExternalIR(), missing.getFullPathName());
    EXPECT_EQ (processor->getCabinet().getRightExternalIR(), present.getFullPathName());

    // Only a file that exists is stored again.
    const auto stored = TestSupport::getStateAsXml (*processor);
    const auto* storedIRs = stored->getChildByName ("CustomIRs");
    ASSERT_NE (storedIRs, nullptr);
    EXPECT_FALSE (storedIRs->hasAttribute ("LeftIR"));
    EXPECT_EQ (storedIRs->getStringAttribute ("RightIR"), present.getFullPathName());

    processor->getCabinet().removeListener (&listener);
}

TEST (Cabinet, GoingAwayWhileItsResponsesAreQueuedOrBeingRead)
{
    // Several cabinets share the worker; each goes away right after asking
    // for a file, while its read is queued or under way. Under the sanitizers
    // this shows that no read outlives its cabinet.
    TestSupport::TemporaryFolder temporary;
    const auto file = writeWav (temporary.folder.getChildFile ("long.wav"), makeResponse (2, 200000, 18), 48000.0);

    for (int round = 0; round < 20; ++round)
    {
        std::vector<std::unique_ptr<ImpulseResponseProcessor>> cabinets;
        for (int i = 0; i < 4; ++i)
        {
            cabinets.push_back (std::make_unique<ImpulseResponseProcessor>());
            cabinets.back()->setLeftExternalIR (file.getFullPathName());
        }
        if (round % 2 == 0)
            cabinets.erase (cabinets.begin()); // the first is usually being read by now
        cabinets.clear();
    }

    // The worker still serves a new cabinet afterwards.
    CabinetRig rig;
    rig.cabinet.setLeftExternalIR (file.getFullPathName());
    EXPECT_TRUE (rig.cabinet.waitUntilIdle());
}

//==============================================================================
namespace
{
// A second of a low string through "Black Metal", its left cabinet file set
// the way a preset or a session sets it; with the cabinet switched off on request.
juce::AudioBuffer<float> renderBlackMetal (const juce::String& leftFile, bool cabinetOn = true)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    auto processor = TestSupport::makePreparedProcessor (1, 1, rate, blockSize);
    auto document = Service::PresetManager::getFactoryPresetXml ("Black Metal");
    if (auto* customIRs = document->getChildByName ("CustomIRs"); customIRs != nullptr && leftFile.isNotEmpty())
        customIRs->setAttribute ("LeftIR", leftFile);
    TestSupport::setStateFromXml (*processor, *document);
    if (! cabinetOn)
        TestSupport::setParameter (*processor, "irProcessingEnabled", 0.0f);
    TestSupport::settle (*processor, 1, blockSize, 4);
    EXPECT_TRUE (processor->getCabinet().waitUntilIdle());

    juce::AudioBuffer<float> output (1, (int) rate);
    TestSupport::fillSine (output, 0, 82.4, rate, 0.5f);
    juce::MidiBuffer midi;
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 1, start,
                                        juce::jmin (blockSize, output.getNumSamples() - start));
        processor->processBlock (block, midi);
    }
    return output;
}

float rmsDb (const juce::AudioBuffer<float>& buffer)
{
    return juce::Decibels::gainToDecibels (buffer.getRMSLevel (0, 0, buffer.getNumSamples()));
}
} // namespace

TEST (Cabinet, BlackMetalWithAnUnusableFileSoundsAsWithItsOwnCabinet)
{
    HostileFolder folder;
    const auto withOwnCabinet = renderBlackMetal ({});
    const auto withoutCabinet = renderBlackMetal ({}, false);
    ASSERT_GT (std::abs (rmsDb (withoutCabinet) - rmsDb (withOwnCabinet)), 3.0f) << "the cabinet is audible";

    const auto cases = hostileFiles();
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (cases[i].name);
        const auto output = renderBlackMetal (folder.files[i].getFullPathName());
        ASSERT_TRUE (TestSupport::allFinite (output));
        EXPECT_NEAR (rmsDb (output), rmsDb (withOwnCabinet), 0.1f);
        EXPECT_NEAR (output.getMagnitude (0, 0, output.getNumSamples()),
                     withOwnCabinet.getMagnitude (0, 0, withOwnCabinet.getNumSamples()), 0.01f);
        EXPECT_GT (similarity (output.getReadPointer (0), withOwnCabinet.getReadPointer (0), output.getNumSamples()), sameShape);
    }
}

// Stepping through the built-in cabinets while playing, as the arrows do: each
// change is a short cross-fade, with neither a burst above the louder of the
// two cabinets (+1 dB) nor a gap (the old cabinet's ringing is not cut off,
// the new one does not start from silence).
TEST (Cabinet, ChangingCabinetWhilePlayingFadesWithoutBurstOrGap)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 64;
    constexpr int blocksPerSecond = (int) rate / blockSize;
    CabinetRig rig (rate, 1, blockSize);

    // A steady, periodic tone (a 110 Hz sawtooth's first 30 harmonics), so
    // each cabinet's steady peak and level are exact.
    juce::int64 position = 0;
    juce::AudioBuffer<float> block (1, blockSize);
    float lastSample = 0.0f, steepest = 0.0f;
    std::array<float, 7> energies {};
    float recentEnergy = 0.0f;
    juce::int64 blocksPlayed = 0;
    auto playBlock = [&]
    {
        for (int i = 0; i < blockSize; ++i, ++position)
        {
            auto sample = 0.0;
            for (int harmonic = 1; harmonic <= 30; ++harmonic)
                sample += 0.3 / harmonic * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * harmonic * (double) position / rate);
            block.setSample (0, i, (float) sample);
        }
        rig.run (block);
        // The largest step between neighbouring samples: a switch without a
        // fade is a step in the waveform.
        for (int i = 0; i < blockSize; ++i)
        {
            steepest = std::max (steepest, std::abs (block.getSample (0, i) - lastSample));
            lastSample = block.getSample (0, i);
        }
        // The level over the last seven blocks, about one period of the
        // tone: a single block's level depends on where in the period it falls.
        const auto blockEnergy = juce::square (block.getRMSLevel (0, 0, blockSize));
        recentEnergy = recentEnergy + blockEnergy - energies[(size_t) (blocksPlayed % energies.size())];
        energies[(size_t) (blocksPlayed++ % energies.size())] = blockEnergy;
        return std::pair { block.getMagnitude (0, 0, blockSize), std::sqrt (std::max (0.0f, recentEnergy) / 7.0f) };
    };
    auto steady = [&]
    {
        steepest = 0.0f;
        float peak = 0.0f, quietestRms = 1e9f;
        for (int i = 0; i < blocksPerSecond / 2; ++i)
        {
            const auto [blockPeak, blockRms] = playBlock();
            peak = std::max (peak, blockPeak);
            quietestRms = std::min (quietestRms, blockRms);
        }
        return std::tuple { peak, quietestRms, steepest };
    };

    for (int i = 0; i < blocksPerSecond; ++i)
        playBlock();
    auto before = steady();

    for (const auto choice : { 2, 3, 7, 12, 18, 0 })
    {
        SCOPED_TRACE (testing::Message() << "to built-in " << choice);
        *rig.parameters.leftImpulseResponseIndex = choice;
        rig.cabinet.update (rig.parameters, {});

        // The worker makes the response ready while blocks go on playing.
        steepest = 0.0f;
        float transitionPeak = 0.0f, transitionQuietestRms = 1e9f;
        for (int i = 0; i < blocksPerSecond; ++i)
        {
            const auto [blockPeak, blockRms] = playBlock();
            transitionPeak = std::max (transitionPeak, blockPeak);
            transitionQuietestRms = std::min (transitionQuietestRms, blockRms);
            if (i < blocksPerSecond / 2)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        ASSERT_EQ (rig.cabinet.getStatus (true).builtInChoice, choice) << "the new cabinet never arrived";
        const auto transitionSteepest = steepest;
        const auto after = steady();

        const auto [beforePeak, beforeQuietest, beforeSteepest] = before;
        const auto [afterPeak, afterQuietest, afterSteepest] = after;
        EXPECT_LE (transitionPeak, std::max (beforePeak, afterPeak) * juce::Decibels::decibelsToGain (1.0f));
        EXPECT_LE (transitionSteepest, std::max (beforeSteepest, afterSteepest) * juce::Decibels::decibelsToGain (1.0f));
        // Two different cabinets are all but uncorrelated: half-way through a
        // straight fade their sum is about 3 dB down; a path starting from
        // silence or cut off would fall further.
        EXPECT_GE (transitionQuietestRms, std::min (beforeQuietest, afterQuietest) * juce::Decibels::decibelsToGain (-4.5f));
        before = after;
    }
}
