#include "support/TestSupport.h"

using TestSupport::fillSine;
using TestSupport::makePreparedProcessor;
using TestSupport::setParameter;
using TestSupport::settle;

TEST (Processor, IdentityAndHostAnswers)
{
    MainAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Vantor");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    // A foot controller's program changes come in as MIDI.
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getNumPrograms(), processor.getPresetManager().getAllPresets().size());
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getLatencySamples(), 0);

    EXPECT_EQ (processor.getBus (true, 0)->getName(), "In");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Out");
    // A guitar is one channel, and both ears should hear it.
    EXPECT_EQ (processor.getTotalNumInputChannels(), 1);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);

    const auto& state = processor.getValueTreeState().state;
    EXPECT_EQ (state.getType().toString(), "state");
    EXPECT_EQ (state.getProperty ("presetName").toString(), "");
    EXPECT_EQ (state.getProperty ("version").toString(), "1.0.0");
}

TEST (Processor, SupportedBusLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case { Set input, output; bool supported; };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), true },
        { Set::create5point1(), Set::stereo(), true },
        { Set::stereo(), Set::create5point1(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::disabled(), Set::stereo(), false },
    };

    MainAudioProcessor processor;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }
}

TEST (Processor, DisabledPassesStereoBitExact)
{
    auto processor = makePreparedProcessor (2, 2);
    setParameter (*processor, "pluginEnabled", 0.0f);

    juce::AudioBuffer<float> buffer (2, 300), original;
    juce::Random random (7);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 300; ++i)
            buffer.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);
    original.makeCopyOf (buffer);

    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);

    // Delayed by the reported latency, so switching never moves the audio in time.
    const auto latency = processor->getLatencySamples();
    for (int channel = 0; channel < 2; ++channel)
        for (int i = latency; i < 300; ++i)
            ASSERT_EQ (buffer.getSample (channel, i), original.getSample (channel, i - latency));
}

// Switched off, a mono guitar on a stereo output still reaches both ears,
// whatever the host left in the second channel.
TEST (Processor, DisabledMonoToStereoPlaysTheInputOnBoth)
{
    auto processor = makePreparedProcessor (1, 2, 44100.0, 256);
    setParameter (*processor, "pluginEnabled", 0.0f);
    juce::MidiBuffer midi;

    for (int block = 0; block < 3; ++block)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        fillSine (buffer, 0, 440.0, 44100.0, 0.5f, block * 256);
        fillSine (buffer, 1, 1234.0, 44100.0, 0.9f, block * 256);
        processor->processBlock (buffer, midi);

        EXPECT_GT (buffer.getMagnitude (0, 0, 256), block == 0 ? 0.0f : 0.4f);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (1, i), buffer.getSample (0, i)) << "block " << block << ", sample " << i;
    }
}

TEST (Processor, MonoFillOfASilentRightInput)
{
    struct Case { int inputs; bool stereoProcessing; float rightAmplitude; bool expectFilled; };
    // RMS of a sine is amplitude / sqrt 2: 0.0007 gives about 0.0005.
    const Case cases[] = {
        { 2, false, 0.0f, true },
        { 2, false, 0.0007f, true },
        { 2, false, 0.0014f, false },
        { 2, true, 0.0f, false },
        // A mono input feeds both outputs, whatever the host left in the
        // second and whatever the switch says.
        { 1, false, 0.3f, true },
        { 1, true, 0.3f, true },
    };

    for (const auto& c : cases)
    {
        auto processor = makePreparedProcessor (c.inputs, 2);
        setParameter (*processor, "isInStereo", c.stereoProcessing ? 1.0f : 0.0f);
        setParameter (*processor, "inputGain", 0.0f);
        TestSupport::switchOffStages (*processor);
        settle (*processor, 2);

        juce::AudioBuffer<float> buffer (2, 512);
        fillSine (buffer, 0, 440.0, 48000.0, 0.5f);
        fillSine (buffer, 1, 440.0, 48000.0, c.rightAmplitude);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);

        const auto rightPeak = buffer.getMagnitude (1, 0, 512);
        if (c.expectFilled)
            EXPECT_NEAR (rightPeak, buffer.getMagnitude (0, 0, 512), 1.0e-6f) << "case inputs " << c.inputs;
        else
            EXPECT_LT (rightPeak, 0.01f) << "case inputs " << c.inputs << " amplitude " << c.rightAmplitude;
    }
}

TEST (Processor, InputTrimActsAfterTheInputMeters)
{
    auto processor = makePreparedProcessor (1, 1);
    TestSupport::switchOffStages (*processor);
    settle (*processor, 1);

    juce::AudioBuffer<float> buffer (1, 512);
    fillSine (buffer, 0, 1000.0, 48000.0, 0.5f);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);

    EXPECT_NEAR (processor->inputPeak.getCurrentValue(), -6.02f, 0.02f);
    // Default "inputGain" is +3 dB and nothing else changes the level yet.
    EXPECT_NEAR (processor->outputPeak.getCurrentValue(), -3.02f, 0.02f);
}

TEST (Processor, GainsFadeInOnceAfterTheFirstPrepare)
{
    auto processor = makePreparedProcessor (1, 1, 48000.0, 4800);
    TestSupport::switchOffStages (*processor);
    juce::AudioBuffer<float> buffer (1, 4800);
    juce::MidiBuffer midi;

    buffer.clear();
    for (int i = 0; i < 4800; ++i)
        buffer.setSample (0, i, 0.5f);
    processor->processBlock (buffer, midi);

    // The four gains ramp from 0 over 0.05 s (2400 samples).
    EXPECT_NEAR (buffer.getSample (0, 0), 0.0f, 1.0e-3f);
    EXPECT_LT (buffer.getSample (0, 1200), buffer.getSample (0, 2399));
    const auto settled = 0.5f * juce::Decibels::decibelsToGain (3.0f);
    EXPECT_NEAR (buffer.getSample (0, 4000), settled, 1.0e-4f);

    // A second prepare keeps the targets: no fade-in again (after the
    // latency, which starts over in silence).
    processor->prepareToPlay (48000.0, 4800);
    for (int i = 0; i < 4800; ++i)
        buffer.setSample (0, i, 0.5f);
    processor->processBlock (buffer, midi);
    EXPECT_NEAR (buffer.getSample (0, processor->getLatencySamples()), settled, 1.0e-4f);
}

TEST (Processor, ParameterChangesArriveWithTheNextBlockAndRamp)
{
    auto processor = makePreparedProcessor (1, 1, 48000.0, 512);
    TestSupport::switchOffStages (*processor);
    settle (*processor, 1);
    EXPECT_FALSE (processor->haveParametersChanged());

    // A change in the state tree alone marks the parameters as changed.
    processor->getValueTreeState().state.setProperty ("anything", 1, nullptr);
    EXPECT_TRUE (processor->haveParametersChanged());

    setParameter (*processor, "outputGainUi", -15.0f);
    juce::AudioBuffer<float> buffer (1, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 6; ++block)
    {
        for (int i = 0; i < 512; ++i)
            buffer.setSample (0, i, 0.5f);
        processor->processBlock (buffer, midi);
    }
    EXPECT_FALSE (processor->haveParametersChanged());
    EXPECT_NEAR (buffer.getSample (0, 511), 0.5f * juce::Decibels::decibelsToGain (3.0f - 15.0f), 1.0e-4f);
}

TEST (Processor, ZeroSampleAndOversizedBlocks)
{
    auto processor = makePreparedProcessor (2, 2, 44100.0, 256);
    TestSupport::switchOffStages (*processor);
    settle (*processor, 2, 256);
    juce::MidiBuffer midi;

    juce::AudioBuffer<float> empty (2, 0);
    processor->processBlock (empty, midi);

    // A host that hands over more than it announced still gets every sample
    // processed, exactly as in announced-size pieces.
    auto reference = makePreparedProcessor (2, 2, 44100.0, 256);
    TestSupport::switchOffStages (*reference);
    settle (*reference, 2, 256);

    juce::AudioBuffer<float> big (2, 1000), pieces (2, 1000);
    fillSine (big, 0, 330.0, 44100.0, 0.5f);
    fillSine (big, 1, 550.0, 44100.0, 0.5f);
    pieces.makeCopyOf (big);

    processor->processBlock (big, midi);
    for (int start = 0; start < 1000; start += 256)
    {
        juce::AudioBuffer<float> piece (pieces.getArrayOfWritePointers(), 2, start, juce::jmin (256, 1000 - start));
        reference->processBlock (piece, midi);
    }

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (big.getSample (channel, i), pieces.getSample (channel, i));
}

TEST (Processor, NonFiniteAndHugeInputGivesFiniteOutput)
{
    auto processor = makePreparedProcessor (2, 2);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int block = 0; block < 4; ++block)
    {
        fillSine (buffer, 0, 440.0, 48000.0, 0.5f);
        fillSine (buffer, 1, 440.0, 48000.0, 0.5f);
        buffer.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
        buffer.setSample (1, 20, std::numeric_limits<float>::infinity());
        buffer.setSample (0, 30, 1.0e30f);
        processor->processBlock (buffer, midi);
        ASSERT_TRUE (TestSupport::allFinite (buffer));
    }
}

// A mono source on a stereo track is computed once where a stage can tell
// the result would be the same; the output must still be exactly what each
// channel gets when the other carries something else, through identical,
// different and again identical channels. The references get noise on the
// other channel, so nothing in them is ever shared.
TEST (Processor, IdenticalChannelsGiveExactlyWhatEachChannelGetsAlone)
{
    constexpr int blockSize = 512, blocksPerPart = 6, parts = 3;
    const auto presets = Service::PresetManager::getFactoryPresets();
    ASSERT_FALSE (presets.isEmpty());

    for (int presetIndex = 0; presetIndex < presets.size(); ++presetIndex)
    {
        const auto sampleRate = presetIndex % 2 == 0 ? 44100.0 : 48000.0;
        std::unique_ptr<MainAudioProcessor> processors[3];
        for (auto& processor : processors)
        {
            processor = makePreparedProcessor (2, 2, sampleRate, blockSize);
            ASSERT_TRUE (processor->getPresetManager().loadPreset (presets[presetIndex]));
            // The first blocks apply the preset, which may ask the cabinet's
            // loader for new responses; they must be in place before the
            // comparison, or they would land at a different block in each.
            settle (*processor, 2, blockSize, 2);
            ASSERT_TRUE (processor->getCabinet().waitUntilIdle());
        }

        juce::Random random (5);
        juce::MidiBuffer midi;
        // The tested processor, the left reference, the right reference.
        juce::AudioBuffer<float> input (2, blockSize), buffers[3];
        for (int block = 0; block < parts * blocksPerPart; ++block)
        {
            fillSine (input, 0, 196.0, sampleRate, 0.4f, block * blockSize);
            fillSine (input, 1, 247.0, sampleRate, 0.3f, block * blockSize);
            if ((block / blocksPerPart) % 2 == 0)
                input.copyFrom (1, 0, input, 0, 0, blockSize);

            for (auto& buffer : buffers)
                buffer.makeCopyOf (input);
            for (int i = 0; i < blockSize; ++i)
            {
                buffers[1].setSample (1, i, 0.5f * (random.nextFloat() - 0.5f));
                buffers[2].setSample (0, i, 0.5f * (random.nextFloat() - 0.5f));
            }

            for (int index = 0; index < 3; ++index)
                processors[index]->processBlock (buffers[index], midi);

            for (int i = 0; i < blockSize; ++i)
            {
                ASSERT_EQ (buffers[0].getSample (0, i), buffers[1].getSample (0, i))
                    << presets[presetIndex] << ", left, block " << block << ", sample " << i;
                ASSERT_EQ (buffers[0].getSample (1, i), buffers[2].getSample (1, i))
                    << presets[presetIndex] << ", right, block " << block << ", sample " << i;
            }
        }
    }
}

namespace
{
enum class Right { none, silent, sameAsLeft, ownCabinet };

struct ChannelCase
{
    const char* name;
    int inputs, outputs; // 0, 0: the processor's own default layout
    bool stereoSwitch;
    Right right;
    bool ampRunsOnce;     // identical channels reach the amp's network
    bool cabinetRunsOnce; // the layout promises identical channels
};

std::unique_ptr<MainAudioProcessor> makeGuitarProcessor (const ChannelCase& c, double sampleRate, int blockSize)
{
    std::unique_ptr<MainAudioProcessor> processor;
    if (c.inputs == 0)
    {
        processor = std::make_unique<MainAudioProcessor>();
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
    }
    else
    {
        processor = makePreparedProcessor (c.inputs, c.outputs, sampleRate, blockSize);
    }
    setParameter (*processor, "isInStereo", c.stereoSwitch ? 1.0f : 0.0f);
    return processor;
}

// Both cabinet paths on, with different responses, so their placement shows.
void useTwoCabinets (MainProcessor& processor, int channels, int blockSize, bool left = true, bool right = true)
{
    setParameter (processor, "leftImpulseResponseEnabled", left ? 1.0f : 0.0f);
    setParameter (processor, "rightImpulseResponseEnabled", right ? 1.0f : 0.0f);
    setParameter (processor, "rightImpulseResponseIndex", 7.0f);
    settle (processor, channels, blockSize, 2);
    ASSERT_TRUE (processor.getCabinet().waitUntilIdle());
    settle (processor, channels, blockSize);
}

float rmsDecibels (const juce::AudioBuffer<float>& buffer, int channel)
{
    return juce::Decibels::gainToDecibels (buffer.getRMSLevel (channel, 0, buffer.getNumSamples()), -200.0f);
}
} // namespace

// A guitar on input 1, as every layout a host may choose plays it. Mono in:
// both outputs carry it, one cabinet per ear with "Stereo" on, their sum on
// both with it off. Stereo in: a silent right input stays silent with
// "Stereo" on (the input is really stereo) and is filled with it off.
TEST (Processor, AGuitarOnInputOneReachesTheOutputsOfEveryLayout)
{
    constexpr int blockSize = 512;
    constexpr double sampleRate = 48000.0;
    const ChannelCase cases[] = {
        { "default layout", 0, 0, true, Right::ownCabinet, true, true },
        { "mono in, mono out", 1, 1, true, Right::none, false, false },
        { "mono in, stereo out, Stereo on", 1, 2, true, Right::ownCabinet, true, true },
        { "mono in, stereo out, Stereo off", 1, 2, false, Right::sameAsLeft, true, true },
        { "stereo in, stereo out, Stereo on", 2, 2, true, Right::silent, false, false },
        { "stereo in, stereo out, Stereo off", 2, 2, false, Right::sameAsLeft, true, false },
    };

    // Every layout delays the guitar alike, spread cabinets or not.
    const auto monoLatency = makePreparedProcessor (1, 1, sampleRate, blockSize)->getLatencySamples();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makeGuitarProcessor (c, sampleRate, blockSize);
        const auto channels = processor->getTotalNumOutputChannels();
        ASSERT_EQ (channels, c.right == Right::none ? 1 : 2);
        useTwoCabinets (*processor, channels, blockSize);

        juce::AudioBuffer<float> buffer (juce::jmax (channels, processor->getTotalNumInputChannels()), blockSize);
        juce::MidiBuffer midi;
        for (int block = 0; block < 4; ++block)
        {
            buffer.clear();
            fillSine (buffer, 0, 196.0, sampleRate, 0.3f, block * blockSize);
            processor->processBlock (buffer, midi);
        }

        EXPECT_GT (rmsDecibels (buffer, 0), -30.0f);
        EXPECT_EQ (processor->getAmp().getAmpModel().lastRanOneNetworkForTwoChannels(), c.ampRunsOnce);
        EXPECT_EQ (processor->getCabinet().lastConvolvedOneChannelForTwo(), c.cabinetRunsOnce);
        EXPECT_EQ (processor->getLatencySamples(), monoLatency);
        if (c.right == Right::none)
            continue;

        const auto leftLevel = rmsDecibels (buffer, 0), rightLevel = rmsDecibels (buffer, 1);
        float largestDifference = 0.0f;
        for (int i = 0; i < blockSize; ++i)
            largestDifference = juce::jmax (largestDifference, std::abs (buffer.getSample (0, i) - buffer.getSample (1, i)));

        switch (c.right)
        {
            case Right::silent:
                EXPECT_LT (rightLevel, leftLevel - 60.0f);
                break;
            case Right::sameAsLeft:
                EXPECT_EQ (largestDifference, 0.0f);
                break;
            case Right::ownCabinet:
                EXPECT_GT (rightLevel, -30.0f);
                EXPECT_GT (largestDifference, 0.01f);
                break;
            case Right::none:
                break;
        }
    }
}

// Spread, each ear hears exactly its own cabinet path: what a mono
// processor with only that path on plays.
TEST (Processor, StereoOnAMonoInputPutsOneCabinetInEachEar)
{
    constexpr int blockSize = 512, blocks = 4;
    constexpr double sampleRate = 44100.0;

    auto spread = makePreparedProcessor (1, 2, sampleRate, blockSize);
    auto leftOnly = makePreparedProcessor (1, 1, sampleRate, blockSize);
    auto rightOnly = makePreparedProcessor (1, 1, sampleRate, blockSize);
    useTwoCabinets (*spread, 2, blockSize);
    useTwoCabinets (*leftOnly, 1, blockSize, true, false);
    useTwoCabinets (*rightOnly, 1, blockSize, false, true);

    juce::MidiBuffer midi;
    for (int block = 0; block < blocks; ++block)
    {
        juce::AudioBuffer<float> stereo (2, blockSize), left (1, blockSize), right (1, blockSize);
        stereo.clear();
        for (auto* buffer : { &stereo, &left, &right })
            fillSine (*buffer, 0, 247.0, sampleRate, 0.3f, block * blockSize);
        spread->processBlock (stereo, midi);
        leftOnly->processBlock (left, midi);
        rightOnly->processBlock (right, midi);

        for (int i = 0; i < blockSize; ++i)
        {
            ASSERT_EQ (stereo.getSample (0, i), left.getSample (0, i)) << "block " << block << ", sample " << i;
            ASSERT_EQ (stereo.getSample (1, i), right.getSample (0, i)) << "block " << block << ", sample " << i;
        }
    }
}
