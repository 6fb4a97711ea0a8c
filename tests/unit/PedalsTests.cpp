// The pedal board and its three pedals: switches, transparency, the figures
// of the EQ and level controls, the distortion pedal's routing and mixers,
// and the allocation-free update path.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "stages/pedals/PedalsProcessor.h"
#include "core/ParameterHelpers.h"
#include "support/AllocationCounter.h"
#include "support/StageSupport.h"
#include "support/TestSupport.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int stereo = 2;

juce::dsp::ProcessSpec specFor (int channels, double rate = sampleRate, int maximumBlock = blockSize)
{
    return { rate, (juce::uint32) maximumBlock, (juce::uint32) channels };
}

void set (juce::RangedAudioParameter* parameter, float value)
{
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float amplitude = 0.5f)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
}

float maximumDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int offsetOfB = 0)
{
    float difference = 0.0f;
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = offsetOfB; i < a.getNumSamples(); ++i)
            difference = juce::jmax (difference, std::abs (a.getSample (channel, i) - b.getSample (channel, i - offsetOfB)));
    return difference;
}

using BlockProcessor = std::function<void (juce::AudioBuffer<float>&)>;

// Runs a long signal through a processor block by block, returning all of it.
juce::AudioBuffer<float> runSignal (const BlockProcessor& process, const juce::AudioBuffer<float>& input)
{
    juce::AudioBuffer<float> output (input);
    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        const auto length = juce::jmin (blockSize, input.getNumSamples() - start);
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), output.getNumChannels(), start, length);
        process (view);
    }
    return output;
}

juce::AudioBuffer<float> sineSignal (double frequency, int channels, float amplitude = 0.25f, double seconds = 0.5)
{
    juce::AudioBuffer<float> signal (channels, (int) (seconds * sampleRate));
    for (int channel = 0; channel < channels; ++channel)
        TestSupport::fillSine (signal, channel, frequency, sampleRate, amplitude);
    return signal;
}

juce::AudioBuffer<float> noiseSignal (int channels, int numSamples, int seed = 7)
{
    juce::AudioBuffer<float> signal (channels, numSamples);
    juce::Random random (seed);
    fillNoise (signal, random);
    return signal;
}

float rmsOfSecondHalf (const juce::AudioBuffer<float>& buffer, int channel = 0)
{
    const auto half = buffer.getNumSamples() / 2;
    return buffer.getRMSLevel (channel, half, buffer.getNumSamples() - half);
}

// Steady-state gain of a processor for a sine, in dB.
float gainAt (const BlockProcessor& process, double frequency)
{
    const auto input = sineSignal (frequency, 1);
    const auto output = runSignal (process, input);
    return juce::Decibels::gainToDecibels (rmsOfSecondHalf (output) / rmsOfSecondHalf (input), -200.0f);
}

template <typename Processor>
BlockProcessor processorOf (Processor& processor)
{
    return [&processor] (juce::AudioBuffer<float>& buffer) { TestSupport::processInBlocks (processor, buffer); };
}

// A model whose tensors are all zero: the network adds its output bias to the
// skip connection, so the pedal's network path is exactly input + bias.
std::string constantOffsetModel (float outputBias)
{
    TestSupport::LstmModelTensors tensors;
    tensors.linearBias = outputBias;
    return tensors.toText();
}

void loadModel (TS808Processor& pedal, const std::string& model)
{
    ASSERT_TRUE (pedal.getModel().loadModel (model.data(), model.size()));
}

//==============================================================================
struct TweakerPedal
{
    explicit TweakerPedal (int channels = 1)
    {
        TweakerProcessor::addParameters (group, parameters);
        tweaker.prepare (specFor (channels));
        update();
        tweaker.reset();
    }

    void update() { tweaker.update (parameters, { sampleRate }); }

    juce::AudioProcessorParameterGroup group { "mainTweaker", "Main - Tweaker", "|" };
    TweakerParameters parameters;
    TweakerProcessor tweaker;
};

struct FauxTinPedal
{
    explicit FauxTinPedal (int channels = 1)
    {
        TS808Processor::addParameters (group, parameters);
        pedal.prepare (specFor (channels));
        update();
    }

    void update() { pedal.update (parameters, { sampleRate }); }

    // The pedal as the board runs it: its switch marks the context bypassed.
    BlockProcessor run()
    {
        return [this] (juce::AudioBuffer<float>& buffer)
        {
            TestSupport::processInBlocks (pedal, buffer, std::numeric_limits<int>::max(), ! Vantor::Params::isOn (parameters.enabled));
        };
    }

    juce::AudioProcessorParameterGroup group { "Faux-tin", "Main - Faux-tin", "|" };
    TS808Parameters parameters;
    TS808Processor pedal;
};

struct HowlerPedal
{
    explicit HowlerPedal (int channels = 1, bool settle = true)
    {
        TheHowlerProcessor::addParameters (layout, parameters);
        set (parameters.enabled, 1.0f);
        howler.prepare (specFor (channels));
        if (settle)
            updateAndSettle();
    }

    // Applies the settings and lets every ramp reach its target at once.
    void updateAndSettle()
    {
        howler.update (parameters, { sampleRate });
        howler.reset();
    }

    // Leaves only what a test switches on.
    void switchOffSections()
    {
        set (parameters.distortionEnabled, 0.0f);
        set (parameters.multiBandEnabled, 0.0f);
        set (parameters.ladderEnabled, 0.0f);
        set (parameters.inputGain, 0.0f);
        set (parameters.outputGain, 0.0f);
    }

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    HowlerParameters parameters;
    TheHowlerProcessor howler;
};

struct PedalBoard
{
    explicit PedalBoard (int channels = stereo)
    {
        PedalsProcessor::addParameters (layout, parameters);
        board.prepare (specFor (channels));
        board.reset();
        update();
    }

    void update() { board.update (parameters, { sampleRate }); }

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    PedalsParameters parameters;
    PedalsProcessor board;
};
} // namespace

//==============================================================================
TEST (Tweaker, AllControlsAtZeroLeaveTheSignalAsItIs)
{
    TweakerPedal pedal (stereo);
    const auto input = noiseSignal (stereo, 4096);
    const auto output = runSignal (processorOf (pedal.tweaker), input);
    EXPECT_LT (maximumDifference (input, output), 1.0e-6f);
}

TEST (Tweaker, BandsAndShelfReachTheirGainsAtTheirFrequencies)
{
    struct Case { juce::AudioParameterFloat* TweakerParameters::*control; float gainDb; double frequency; float expectedDb; float toleranceDb; };
    const Case cases[] = {
        { &TweakerParameters::high, 12.0f, 5000.0, 12.0f, 0.05f },
        { &TweakerParameters::highMid, -9.0f, 1500.0, -9.0f, 0.05f },
        { &TweakerParameters::lowMid, 6.0f, 500.0, 6.0f, 0.05f },
        { &TweakerParameters::high, 15.0f, 250.0, 0.0f, 0.3f },
        // The shelf approaches its gain well below 120 Hz and leaves the top alone.
        { &TweakerParameters::low, -15.0f, 20.0, -15.0f, 0.5f },
        { &TweakerParameters::low, -15.0f, 4000.0, 0.0f, 0.1f },
        { &TweakerParameters::low, 15.0f, 120.0, 7.5f, 0.2f },
    };

    for (const auto& c : cases)
    {
        TweakerPedal pedal;
        set (pedal.parameters.*c.control, c.gainDb);
        pedal.update();
        EXPECT_NEAR (gainAt (processorOf (pedal.tweaker), c.frequency), c.expectedDb, c.toleranceDb)
            << c.gainDb << " dB, measured at " << c.frequency << " Hz";
    }
}

TEST (Tweaker, LevelRampsLinearlyToItsTargetOverFiftyMilliseconds)
{
    TweakerPedal pedal;
    set (pedal.parameters.level, 10.0f);
    pedal.update();

    // A constant input shows the gain sample by sample.
    juce::AudioBuffer<float> ones (1, (int) (0.06 * sampleRate));
    ones.clear();
    for (int i = 0; i < ones.getNumSamples(); ++i)
        ones.setSample (0, i, 1.0f);
    const auto output = runSignal (processorOf (pedal.tweaker), ones);

    const auto target = std::pow (10.0f, 0.5f);
    const auto rampSamples = (int) (0.05 * sampleRate);
    EXPECT_NEAR (output.getSample (0, rampSamples / 2 - 1), 0.5f * (1.0f + target), 1.0e-3f);
    EXPECT_NEAR (output.getSample (0, rampSamples - 1), target, 1.0e-4f);
    EXPECT_NEAR (output.getSample (0, output.getNumSamples() - 1), target, 1.0e-4f);
}

//==============================================================================
TEST (FauxTin, SwitchedOffItPassesTheConvertedInputWhateverItsKnobsSay)
{
    FauxTinPedal plain, extreme;
    set (extreme.parameters.gain, 12.0f);
    set (extreme.parameters.tone, -6.0f);
    set (extreme.parameters.overdrive, 1.0f);
    extreme.update();

    const auto input = sineSignal (220.0, 1);
    const auto plainOutput = runSignal (plain.run(), input);
    const auto extremeOutput = runSignal (extreme.run(), input);
    EXPECT_EQ (maximumDifference (plainOutput, extremeOutput), 0.0f);

    // The converters (which delay the signal at any rate but their own) leave
    // a low tone intact.
    const auto latency = plain.pedal.getModel().getLatencySamples();
    EXPECT_LT (maximumDifference (plainOutput, input, latency), 0.01f);
}

TEST (FauxTin, OffDiscardsTheNetworkOutputAndOnUsesIt)
{
    constexpr float networkOffset = 0.25f;
    FauxTinPedal off, on;
    loadModel (off.pedal, constantOffsetModel (networkOffset));
    loadModel (on.pedal, constantOffsetModel (networkOffset));
    set (on.parameters.enabled, 1.0f);
    on.update();

    juce::AudioBuffer<float> silence (1, (int) (0.3 * sampleRate));
    silence.clear();
    const auto offOutput = runSignal (off.run(), silence);
    const auto onOutput = runSignal (on.run(), silence);

    EXPECT_NEAR (rmsOfSecondHalf (offOutput), 0.0f, 1.0e-6f);
    EXPECT_NEAR (rmsOfSecondHalf (onOutput), networkOffset, 2.0e-3f);
}

TEST (FauxTin, GainAndToneFigures)
{
    // A network that adds nothing isolates the shelf and the level.
    struct Case { float gainDb; float toneDb; double frequency; float expectedDb; float toleranceDb; };
    const Case cases[] = {
        { -12.0f, 0.0f, 300.0, -12.0f, 0.02f },
        { 12.0f, 0.0f, 300.0, 12.0f, 0.02f },
        { 0.0f, 6.0f, 1000.0, 3.0f, 0.1f },
        { 0.0f, 6.0f, 12000.0, 6.0f, 0.3f },
        { 0.0f, -6.0f, 12000.0, -6.0f, 0.3f },
        { 0.0f, 6.0f, 50.0, 0.0f, 0.1f },
    };

    for (const auto& c : cases)
    {
        FauxTinPedal reference, pedal;
        for (auto* fauxTin : { &reference, &pedal })
        {
            loadModel (fauxTin->pedal, constantOffsetModel (0.0f));
            set (fauxTin->parameters.enabled, 1.0f);
        }
        set (pedal.parameters.gain, c.gainDb);
        set (pedal.parameters.tone, c.toneDb);
        reference.update();
        pedal.update();

        const auto measured = gainAt (pedal.run(), c.frequency) - gainAt (reference.run(), c.frequency);
        EXPECT_NEAR (measured, c.expectedDb, c.toleranceDb) << "gain " << c.gainDb << ", tone " << c.toneDb << " at " << c.frequency;
    }

    EXPECT_NEAR (Vantor::Params::decibelsToGain (-12.0f), 0.251f, 1.0e-3f);
    EXPECT_NEAR (Vantor::Params::decibelsToGain (12.0f), 3.981f, 1.0e-3f);
}

//==============================================================================
TEST (Howler, MixAtZeroPassesTheInputWhileTheChainRuns)
{
    HowlerPedal pedal (stereo);
    set (pedal.parameters.mix, 0.0f);
    pedal.updateAndSettle();

    const auto input = noiseSignal (stereo, 4096);
    const auto output = runSignal (processorOf (pedal.howler), input);
    EXPECT_EQ (maximumDifference (input, output), 0.0f);
}

TEST (Howler, MultibandOffLeavesTheBlockWhateverTheVolumes)
{
    HowlerPedal pedal (stereo);
    pedal.switchOffSections();
    set (pedal.parameters.multiBandLowVolume, -40.0f);
    set (pedal.parameters.multiBandHighVolume, 40.0f);
    pedal.updateAndSettle();

    const auto input = noiseSignal (stereo, 4096);
    const auto output = runSignal (processorOf (pedal.howler), input);
    EXPECT_EQ (maximumDifference (input, output), 0.0f);
}

TEST (Howler, MultibandBandsSumFlatAndTakeTheirVolumes)
{
    struct Case { float lowDb; float highDb; double frequency; float expectedDb; float toleranceDb; };
    const Case cases[] = {
        { 0.0f, 0.0f, 40.0, 0.0f, 0.05f },
        { 0.0f, 0.0f, 248.0, 0.0f, 0.05f },
        { 0.0f, 0.0f, 1000.0, 0.0f, 0.05f },
        { 0.0f, 0.0f, 9000.0, 0.0f, 0.05f },
        { -25.0f, 0.0f, 20.0, -25.0f, 0.5f },
        { -25.0f, 0.0f, 8000.0, 0.0f, 0.1f },
        { 0.0f, 12.0f, 8000.0, 12.0f, 0.1f },
    };

    for (const auto& c : cases)
    {
        HowlerPedal pedal;
        pedal.switchOffSections();
        set (pedal.parameters.multiBandEnabled, 1.0f);
        set (pedal.parameters.multiBandLowVolume, c.lowDb);
        set (pedal.parameters.multiBandHighVolume, c.highDb);
        pedal.updateAndSettle();
        EXPECT_NEAR (gainAt (processorOf (pedal.howler), c.frequency), c.expectedDb, c.toleranceDb)
            << "low " << c.lowDb << ", high " << c.highDb << " at " << c.frequency;
    }
}

TEST (Howler, OneUpdateAppliesEverySettingAlongWithANewOversamplingChoice)
{
    // A fresh pedal's stage starts at choice 0 while the parameter defaults to
    // 1, so the very first update already changes the oversampler. The pedal
    // must not stay silent until another knob moves.
    for (int choice = 0; choice < DistortionStage::numOversamplers; ++choice)
    {
        HowlerPedal once (stereo, false), twice (stereo, false);
        for (auto* pedal : { &once, &twice })
        {
            set (pedal->parameters.distortionOversampler, (float) choice);
            set (pedal->parameters.distortionType, 1.0f);
            set (pedal->parameters.outputGain, 6.0f);
        }
        once.howler.update (once.parameters, { sampleRate });
        twice.howler.update (twice.parameters, { sampleRate });
        twice.howler.update (twice.parameters, { sampleRate });

        EXPECT_EQ (once.howler.getDistortionStage().getOversamplerIndex(), choice);
        EXPECT_EQ (once.howler.getDistortionStage().getShaperType(), (int) DistortionStage::rationalShaper);

        const auto input = sineSignal (220.0, stereo, 0.25f, 0.2);
        const auto onceOutput = runSignal (processorOf (once.howler), input);
        const auto twiceOutput = runSignal (processorOf (twice.howler), input);
        EXPECT_GT (rmsOfSecondHalf (onceOutput), 0.05f) << "choice " << choice;
        EXPECT_EQ (maximumDifference (onceOutput, twiceOutput), 0.0f) << "choice " << choice;
    }
}

TEST (Howler, LadderModesFollowTheChoiceOrderAndFallBackToBandPass)
{
    using Mode = juce::dsp::LadderFilterMode;
    struct Case { int index; Mode mode; };
    const Case cases[] = {
        { 0, Mode::LPF12 }, { 1, Mode::LPF24 }, { 2, Mode::HPF12 }, { 3, Mode::HPF24 }, { 4, Mode::BPF12 },
        { 5, Mode::BPF24 }, { 6, Mode::BPF24 }, { 99, Mode::BPF24 }, { -1, Mode::BPF24 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (TheHowlerProcessor::ladderModeForIndex (c.index), c.mode) << c.index;
}

TEST (Howler, LadderChoiceReachesTheFilter)
{
    auto gainForMode = [] (int modeIndex, double frequency)
    {
        HowlerPedal pedal;
        pedal.switchOffSections();
        set (pedal.parameters.ladderEnabled, 1.0f);
        set (pedal.parameters.ladderMode, (float) modeIndex);
        set (pedal.parameters.ladderCutoff, 2000.0f);
        pedal.updateAndSettle();
        return gainAt (processorOf (pedal.howler), frequency);
    };

    // LP24 keeps a low tone that HP24 removes, and the other way round.
    EXPECT_GT (gainForMode (1, 100.0) - gainForMode (3, 100.0), 40.0f);
    EXPECT_GT (gainForMode (3, 15000.0) - gainForMode (1, 15000.0), 30.0f);
}

TEST (Howler, BiasControlsAreInaudible)
{
    const auto input = sineSignal (330.0, 1, 0.25f, 0.2);
    juce::AudioBuffer<float> outputs[2];
    const float biasValues[] = { -1.0f, 1.0f };

    for (int i = 0; i < 2; ++i)
    {
        HowlerPedal pedal;
        set (pedal.parameters.biasEnabled, (float) i);
        set (pedal.parameters.bias, biasValues[i]);
        pedal.updateAndSettle();
        outputs[i] = runSignal (processorOf (pedal.howler), input);
    }
    EXPECT_EQ (maximumDifference (outputs[0], outputs[1]), 0.0f);
}

TEST (Howler, SwitchingOversamplersAndMovingControlsNeverAllocates)
{
    HowlerPedal pedal (stereo);
    juce::AudioBuffer<float> buffer (stereo, blockSize);
    juce::Random random (3);

    for (int step = 0; step < 4 * DistortionStage::numOversamplers; ++step)
    {
        set (pedal.parameters.distortionOversampler, (float) (step % DistortionStage::numOversamplers));
        set (pedal.parameters.ladderMode, (float) (step % 6));
        set (pedal.parameters.distortionType, (float) (step % 2));
        set (pedal.parameters.multiBandFreq, 20.0f + 1000.0f * (float) step);
        fillNoise (buffer, random);

        AllocationCounter::Scope scope;
        pedal.howler.update (pedal.parameters, { sampleRate });
        juce::dsp::AudioBlock<float> block (buffer);
        pedal.howler.process (juce::dsp::ProcessContextReplacing<float> (block));
        ASSERT_EQ (scope.allocations(), 0u) << "step " << step;
    }
}

//==============================================================================
TEST (PedalBoard, WithEveryPedalOffOnlyTheFauxTinConvertersTouchTheSignal)
{
    PedalBoard plain, extreme;
    // Knobs of switched-off pedals must not matter.
    set (extreme.parameters.tweaker.level, 10.0f);
    set (extreme.parameters.tweaker.low, -15.0f);
    set (extreme.parameters.howler.mix, 0.0f);
    set (extreme.parameters.howler.outputGain, 40.0f);
    set (extreme.parameters.ts808.gain, -12.0f);
    extreme.update();

    const auto input = sineSignal (150.0, stereo);
    const auto plainOutput = runSignal (processorOf (plain.board), input);
    const auto extremeOutput = runSignal (processorOf (extreme.board), input);
    EXPECT_EQ (maximumDifference (plainOutput, extremeOutput), 0.0f);

    const auto latency = plain.board.getTS808().getModel().getLatencySamples();
    EXPECT_LT (maximumDifference (plainOutput, input, latency), 0.01f);
}

TEST (PedalBoard, BypassedItOnlyDelaysByItsLatencyAndNoStateMoves)
{
    PedalBoard touched, untouched;
    for (auto* board : { &touched, &untouched })
    {
        set (board->parameters.tweaker.enabled, 1.0f);
        set (board->parameters.tweaker.high, 9.0f);
        set (board->parameters.ts808.enabled, 1.0f);
        set (board->parameters.howler.enabled, 1.0f);
        board->update();
    }

    auto skipped = noiseSignal (stereo, blockSize * 4, 11);
    const auto original = skipped;
    for (int start = 0; start < skipped.getNumSamples(); start += blockSize)
    {
        juce::dsp::AudioBlock<float> block (skipped.getArrayOfWritePointers(), stereo, (size_t) start, blockSize);
        juce::dsp::ProcessContextReplacing<float> context (block);
        context.isBypassed = true;
        touched.board.process (context);
    }
    // Bypassed, the board is exactly a delay of its latency, so switching it
    // never moves the audio in time.
    const auto latency = touched.board.getLatencySamples();
    EXPECT_EQ (latency, touched.board.getTS808().getModel().getLatencySamples());
    EXPECT_EQ (maximumDifference (skipped, original, latency), 0.0f);
    EXPECT_EQ (skipped.getMagnitude (0, latency), 0.0f);

    // Having skipped those blocks, the board carries on exactly like one that never saw them.
    const auto input = noiseSignal (stereo, 8192, 12);
    EXPECT_EQ (maximumDifference (runSignal (processorOf (touched.board), input),
                                  runSignal (processorOf (untouched.board), input)),
               0.0f);
}

TEST (PedalBoard, RunsTweakerThenFauxTinThenTheHowler)
{
    PedalBoard board;
    auto& parameters = board.parameters;
    set (parameters.tweaker.enabled, 1.0f);
    set (parameters.tweaker.level, 10.0f);
    set (parameters.tweaker.highMid, 12.0f);
    set (parameters.ts808.enabled, 1.0f);
    set (parameters.ts808.tone, 6.0f);
    set (parameters.howler.enabled, 1.0f);
    set (parameters.howler.mix, 70.0f);
    board.update();
    loadModel (board.board.getTS808(), constantOffsetModel (0.05f));

    // The same three pedals, on the same parameters, run by hand.
    TweakerProcessor tweaker;
    TS808Processor fauxTin;
    TheHowlerProcessor howler;
    tweaker.prepare (specFor (stereo));
    fauxTin.prepare (specFor (stereo));
    howler.prepare (specFor (stereo));
    loadModel (fauxTin, constantOffsetModel (0.05f));
    tweaker.update (parameters.tweaker, { sampleRate });
    howler.update (parameters.howler, { sampleRate });
    fauxTin.update (parameters.ts808, { sampleRate });

    const auto input = sineSignal (200.0, stereo, 0.3f, 0.3);
    const auto boardOutput = runSignal (processorOf (board.board), input);
    const auto byHand = runSignal ([&] (juce::AudioBuffer<float>& buffer)
                                   {
                                       processorOf (tweaker) (buffer);
                                       processorOf (fauxTin) (buffer);
                                       processorOf (howler) (buffer);
                                   },
                                   input);
    EXPECT_EQ (maximumDifference (boardOutput, byHand), 0.0f);
}

TEST (PedalBoard, BoardSwitchOffSkipsEveryPedalInTheProcessor)
{
    // Everything else off: the chain is just the trims, so a board that
    // is skipped leaves the two processors identical despite its pedals.
    auto reference = TestSupport::makePreparedProcessor (2, 2, 44100.0, 512);
    auto skipped = TestSupport::makePreparedProcessor (2, 2, 44100.0, 512);
    for (auto* processor : { reference.get(), skipped.get() })
        TestSupport::switchOffStages (*processor);
    for (const auto* id : { "pluginEnabledTweaker", "pluginEnabledTS808", "pluginEnabledHowler" })
        TestSupport::setParameter (*skipped, id, 1.0f);
    TestSupport::setParameter (*skipped, "levelTweaker", 10.0f);

    auto playedOn = TestSupport::makePreparedProcessor (2, 2, 44100.0, 512);
    TestSupport::switchOffStages (*playedOn);
    TestSupport::setParameter (*playedOn, "pedalsEnabled", 1.0f);

    juce::MidiBuffer midi;
    float differenceWithBoardOn = 0.0f;
    for (int block = 0; block < 40; ++block)
    {
        juce::AudioBuffer<float> buffers[3];
        for (auto& buffer : buffers)
        {
            buffer.setSize (2, 512);
            for (int channel = 0; channel < 2; ++channel)
                TestSupport::fillSine (buffer, channel, 180.0, 44100.0, 0.3f, block * 512);
        }
        reference->processBlock (buffers[0], midi);
        skipped->processBlock (buffers[1], midi);
        playedOn->processBlock (buffers[2], midi);
        ASSERT_EQ (maximumDifference (buffers[0], buffers[1]), 0.0f) << "block " << block;
        differenceWithBoardOn = juce::jmax (differenceWithBoardOn, maximumDifference (buffers[0], buffers[2]));
    }
    // With the board on and every pedal off, only the Faux-tin converters'
    // filtering touches the signal: the skipped board is delayed as much as
    // they delay it, so the two stay in time.
    EXPECT_LT (differenceWithBoardOn, 0.01f);
}

TEST (PedalBoard, MovingAnyPedalParameterToEitherEndNeverAllocates)
{
    auto processor = TestSupport::makePreparedProcessor (2, 2, 44100.0, 256);
    for (const auto* id : { "pluginEnabledTweaker", "pluginEnabledTS808", "pluginEnabledHowler" })
        TestSupport::setParameter (*processor, id, 1.0f);

    // The board's groups sit between the main group and the cabinet's.
    std::vector<juce::AudioProcessorParameter*> pedalParameters;
    for (const auto* group : processor->getParameterTree().getSubgroups (false))
        if (group->getName().contains ("Pedals") || group->getName().contains ("Tweaker")
            || group->getName().contains ("The Howler") || group->getName().contains ("Faux-tin"))
            for (auto* parameter : group->getParameters (false))
                pedalParameters.push_back (parameter);
    ASSERT_EQ (pedalParameters.size(), 36u);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    int block = 0;
    for (auto* parameter : pedalParameters)
    {
        for (const auto normalised : { 0.0f, 1.0f, parameter->getDefaultValue() })
        {
            parameter->setValueNotifyingHost (normalised);
            processor->markParametersChanged();
            for (int channel = 0; channel < 2; ++channel)
                TestSupport::fillSine (buffer, channel, 220.0, 44100.0, 0.5f, block * 256);
            ++block;

            AllocationCounter::Scope scope;
            processor->processBlock (buffer, midi);
            ASSERT_EQ (scope.allocations(), 0u) << parameter->getName (100) << " at " << normalised;
        }
    }
    EXPECT_TRUE (TestSupport::allFinite (buffer));
}
