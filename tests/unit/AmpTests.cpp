// The amp stage (Assault blend, neural model, tone stack, master) and the
// Assault drive blend. Nothing here depends on the trained weights: the model
// element is compared with a separate instance running the same model, which
// the test writes itself.
#include "stages/amp/AmpProcessor.h"
#include "core/ParameterHelpers.h"
#include "support/AllocationCounter.h"
#include "support/StageSupport.h"
#include "support/TestSupport.h"

#include <nlohmann/json.hpp>

namespace
{
constexpr int blockSize = 256;

// A small LSTM model file with random weights: any model will do, as long as
// it is not an identity and responds to its conditioning input.
std::string makeTestModelJson()
{
    juce::Random random (1234);
    const auto fill = [&random] (std::vector<float>& values, float scale)
    {
        for (auto& value : values)
            value = scale * (2.0f * random.nextFloat() - 1.0f);
    };

    TestSupport::LstmModelTensors tensors;
    for (auto& row : tensors.weightIh)
        fill (row, 1.5f);
    for (auto& row : tensors.weightHh)
        fill (row, 0.3f);
    fill (tensors.biasIh, 0.2f);
    fill (tensors.biasHh, 0.2f);
    fill (tensors.linearWeight, 0.5f);
    std::vector<float> bias (1);
    fill (bias, 0.01f);
    tensors.linearBias = bias[0];
    return tensors.toText();
}

// The amp's parameters outside a processor, as the layout builder makes them.
struct AmpControls
{
    AmpControls()
    {
        auto& group = Vantor::Params::appendGroup (layout, "amp", "Main - Amp");
        AmpProcessor::addParameters (group, amp);
        AssaultProcessor::addParameters (layout, amp.assault);
    }

    static void set (juce::AudioParameterFloat* parameter, float value) { *parameter = value; }

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    AmpParameters amp;
};

juce::dsp::ProcessSpec specFor (double sampleRate, int channels) { return { sampleRate, (juce::uint32) blockSize, (juce::uint32) channels }; }

void fillGuitarLike (juce::AudioBuffer<float>& buffer, int block, double sampleRate)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto t = (double) (block * buffer.getNumSamples() + i) / sampleRate;
            buffer.setSample (channel, i, (float) (0.3 * std::sin (2.0 * TestSupport::pi * 110.0 * t)
                                                   + 0.1 * std::sin (2.0 * TestSupport::pi * 1230.0 * t + channel)));
        }
}
} // namespace

TEST (AmpParameterLayout, EightKnobsInOrderWithTheirRangesAndTexts)
{
    AmpControls controls;
    struct Expected { juce::RangedAudioParameter* parameter; const char* id; const char* name; float minimum, maximum, defaultValue; };
    const Expected expected[] = {
        { controls.amp.ampEnabled, "ampEnabled", "Amp - Enabled", 0.0f, 1.0f, 1.0f },
        { controls.amp.gateThreshold, "gateThreshold", "Amp - Gate", -80.0f, 0.0f, -40.0f },
        { controls.amp.presence, "presence", "Amp - Presence", -12.0f, 12.0f, 0.0f },
        { controls.amp.bass, "bass", "Amp - Bass", -12.0f, 12.0f, 0.0f },
        { controls.amp.middle, "mid", "Amp - Middle", -12.0f, 12.0f, 0.0f },
        { controls.amp.treble, "treble", "Amp - Treble", -12.0f, 12.0f, 0.0f },
        { controls.amp.master, "master", "Amp - Master", -20.0f, 20.0f, 0.0f },
        { controls.amp.preamp, "preamp", "Amp - Pre-amp", 0.0f, 1.0f, 0.5f },
    };

    for (const auto& e : expected)
    {
        ASSERT_NE (e.parameter, nullptr) << e.id;
        EXPECT_EQ (e.parameter->getParameterID(), e.id);
        EXPECT_EQ (e.parameter->getName (100), e.name);
        EXPECT_EQ (e.parameter->getNormalisableRange().start, e.minimum) << e.id;
        EXPECT_EQ (e.parameter->getNormalisableRange().end, e.maximum) << e.id;
        EXPECT_FLOAT_EQ (e.parameter->convertFrom0to1 (e.parameter->getDefaultValue()), e.defaultValue) << e.id;
    }

    juce::AudioProcessorParameter* gate = controls.amp.gateThreshold;
    EXPECT_EQ (gate->getLabel(), "dB");
    EXPECT_EQ (gate->getText (controls.amp.gateThreshold->convertTo0to1 (-40.7f), 10), "-40");
    EXPECT_EQ (gate->getText (controls.amp.gateThreshold->convertTo0to1 (-0.4f), 10), "0");
    EXPECT_FLOAT_EQ (controls.amp.gateThreshold->convertFrom0to1 (gate->getValueForText ("-12 dB")), -12.0f);

    auto* mix = controls.amp.assault.mixAssault;
    ASSERT_NE (mix, nullptr);
    EXPECT_EQ (mix->getParameterID(), "mixAssault");
    EXPECT_EQ (mix->getName (100), "Assault Mix");
    EXPECT_EQ (mix->range.start, 0.0f);
    EXPECT_EQ (mix->range.end, 100.0f);
    EXPECT_EQ (mix->get(), 0.0f);
}

TEST (AmpParameterLayout, AssaultGroupFollowsTheAmpGroupInTheProcessor)
{
    MainProcessor processor;
    const auto& groups = processor.getParameterTree().getSubgroups (false);
    int ampPosition = -1, assaultPosition = -1;
    for (int i = 0; i < groups.size(); ++i)
    {
        if (groups[i]->getID() == "amp") ampPosition = i;
        if (groups[i]->getID() == "mainAssault") assaultPosition = i;
    }
    ASSERT_GE (ampPosition, 0);
    EXPECT_EQ (assaultPosition, ampPosition + 1);
    EXPECT_EQ (groups[assaultPosition]->getName(), "Main - Assault");
    EXPECT_EQ (groups[ampPosition]->getParameters (false).size(), 8);
}

TEST (AmpToneStack, FlatAtZeroAndVoicedWhereEachControlActs)
{
    AmpControls controls;
    AmpProcessor amp;
    amp.prepare (specFor (44100.0, 2));
    amp.update (controls.amp, { 44100.0 });

    for (const auto frequency : { 20.0, 80.0, 175.0, 500.0, 1000.0, 2900.0, 3000.0, 8000.0, 20000.0 })
        EXPECT_NEAR (amp.getToneStackMagnitude (frequency), 1.0, 1.0e-4) << frequency << " Hz";

    // Each control at +12 dB: where it acts fully, and where it does not.
    struct Case { juce::AudioParameterFloat* control; double boostedHz, expectedDb; double untouchedHz; };
    const Case cases[] = {
        { controls.amp.presence, 20000.0, 12.0, 50.0 },
        { controls.amp.bass, 20.0, 12.0, 10000.0 },
        { controls.amp.middle, 1000.0, 12.0, 20.0 },
        { controls.amp.treble, 2900.0, 12.0, 20.0 },
    };
    for (const auto& c : cases)
    {
        AmpControls::set (c.control, 12.0f);
        amp.update (controls.amp, { 44100.0 });
        EXPECT_NEAR (juce::Decibels::gainToDecibels (amp.getToneStackMagnitude (c.boostedHz)), c.expectedDb, 0.3)
            << c.control->getParameterID();
        EXPECT_NEAR (juce::Decibels::gainToDecibels (amp.getToneStackMagnitude (c.untouchedHz)), 0.0, 1.5)
            << c.control->getParameterID();
        AmpControls::set (c.control, 0.0f);
    }
}

TEST (AmpStage, OutputIsTheModelOutputTimesTheMaster)
{
    // Tone stack flat and Assault dry: the stage is the model then the master.
    struct Case { float preamp, masterDb, expectedGain; };
    const Case cases[] = { { 0.5f, 0.0f, 1.0f }, { 0.2f, -20.0f, 0.1f }, { 0.9f, 20.0f, 10.0f } };
    const auto model = makeTestModelJson();

    for (const double sampleRate : { 44100.0, 48000.0 })
        for (const auto& c : cases)
        {
            AmpControls controls;
            AmpControls::set (controls.amp.preamp, c.preamp);
            AmpControls::set (controls.amp.master, c.masterDb);

            AmpProcessor amp;
            amp.prepare (specFor (sampleRate, 2));
            ASSERT_TRUE (amp.getAmpModel().loadModel (model.data(), model.size()));
            amp.update (controls.amp, { sampleRate });

            // The amp feeds its network through the element's band limit.
            NeuralModelProcessor reference;
            reference.setInputBandLimited (true);
            reference.prepare (specFor (sampleRate, 2));
            ASSERT_TRUE (reference.loadModel (model.data(), model.size()));
            reference.setConditioning (c.preamp);

            juce::AudioBuffer<float> ampBuffer (2, blockSize), referenceBuffer (2, blockSize);
            double differenceEnergy = 0.0, referenceEnergy = 0.0;
            for (int block = 0; block < 40; ++block)
            {
                fillGuitarLike (ampBuffer, block, sampleRate);
                referenceBuffer.makeCopyOf (ampBuffer);
                TestSupport::processInBlocks (amp, ampBuffer);
                TestSupport::processInBlocks (reference, referenceBuffer);

                if (block * blockSize < sampleRate * 0.1) // master ramp from the first preparation
                    continue;
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const auto expected = c.expectedGain * referenceBuffer.getSample (channel, i);
                        differenceEnergy += juce::square (ampBuffer.getSample (channel, i) - expected);
                        referenceEnergy += juce::square (expected);
                    }
            }

            ASSERT_GT (referenceEnergy, 0.0);
            EXPECT_LT (differenceEnergy / referenceEnergy, 1.0e-10)
                << sampleRate << " Hz, pre-amp " << c.preamp << ", master " << c.masterDb;
        }
}

TEST (AmpStage, PreampIsTheModelsConditioning)
{
    // Sanity for the comparison above: the test model does hear its knob.
    const auto model = makeTestModelJson();
    std::array<juce::AudioBuffer<float>, 2> outputs;
    const float preamps[] = { 0.1f, 0.9f };

    for (size_t run = 0; run < 2; ++run)
    {
        AmpControls controls;
        AmpControls::set (controls.amp.preamp, preamps[run]);
        AmpProcessor amp;
        amp.prepare (specFor (48000.0, 1));
        ASSERT_TRUE (amp.getAmpModel().loadModel (model.data(), model.size()));
        amp.update (controls.amp, { 48000.0 });

        outputs[run].setSize (1, blockSize);
        for (int block = 0; block < 20; ++block)
        {
            fillGuitarLike (outputs[run], block, 48000.0);
            TestSupport::processInBlocks (amp, outputs[run]);
        }
    }

    double difference = 0.0;
    for (int i = 0; i < blockSize; ++i)
        difference += std::abs (outputs[0].getSample (0, i) - outputs[1].getSample (0, i));
    EXPECT_GT (difference / blockSize, 1.0e-3);
}

TEST (AssaultBlend, MixIsALinearBlendOfDryAndDrivePath)
{
    constexpr double sampleRate = 48000.0;
    const float mixes[] = { 0.0f, 50.0f, 100.0f };
    std::array<std::vector<float>, 3> outputs;
    std::vector<float> input;

    for (size_t run = 0; run < 3; ++run)
    {
        AmpControls controls;
        AmpControls::set (controls.amp.assault.mixAssault, mixes[run]);
        AssaultProcessor assault;
        assault.prepare (specFor (sampleRate, 2));
        assault.update (controls.amp.assault, { sampleRate });

        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int block = 0; block < 30; ++block)
        {
            fillGuitarLike (buffer, block, sampleRate);
            if (block >= 20) // after the mixer's 0.05 s glide
                for (int i = 0; i < blockSize; ++i)
                {
                    if (run == 0)
                        input.push_back (buffer.getSample (1, i));
                }
            TestSupport::processInBlocks (assault, buffer);
            if (block >= 20)
                for (int i = 0; i < blockSize; ++i)
                    outputs[run].push_back (buffer.getSample (1, i));
        }
    }

    double driveDifference = 0.0;
    for (size_t i = 0; i < input.size(); ++i)
    {
        ASSERT_NEAR (outputs[0][i], input[i], 1.0e-6f) << "mix 0 must be the dry signal, sample " << i;
        ASSERT_NEAR (outputs[1][i], 0.5f * input[i] + 0.5f * outputs[2][i], 1.0e-5f) << "mix 50, sample " << i;
        driveDifference += std::abs (outputs[2][i] - input[i]);
    }
    EXPECT_GT (driveDifference / (double) input.size(), 0.05) << "mix 100 must be the drive path, not the dry signal";
}

// At a dry blend the drive path rests: the output is exactly the input. Turned
// up, the blend glides in from nothing while the rested filters catch up, so
// it must sound like a drive path that never rested: no click, and soon the
// same signal.
TEST (AssaultBlend, ADryBlendRestsTheDrivePathAndTurningItUpMakesNoClick)
{
    constexpr double sampleRate = 48000.0;
    constexpr int restingBlocks = 40, blocks = 80;
    // A blend this small adds well under a millionth of the drive path, but
    // keeps it running: the reference for a path that never rested.
    const float startMixes[] = { 0.0f, 1.0e-4f };
    std::array<std::vector<float>, 2> outputs;
    std::vector<float> input;

    for (size_t run = 0; run < 2; ++run)
    {
        AmpControls controls;
        AmpControls::set (controls.amp.assault.mixAssault, startMixes[run]);
        AssaultProcessor assault;
        assault.prepare (specFor (sampleRate, 2));
        assault.update (controls.amp.assault, { sampleRate });

        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int block = 0; block < blocks; ++block)
        {
            if (block == restingBlocks)
            {
                AmpControls::set (controls.amp.assault.mixAssault, 100.0f);
                assault.update (controls.amp.assault, { sampleRate });
            }
            fillGuitarLike (buffer, block, sampleRate);
            for (int i = 0; i < blockSize && run == 0; ++i)
                input.push_back (buffer.getSample (0, i));
            TestSupport::processInBlocks (assault, buffer);
            for (int i = 0; i < blockSize; ++i)
                outputs[run].push_back (buffer.getSample (0, i));
        }
    }

    const auto switchSample = (size_t) (restingBlocks * blockSize);
    for (size_t i = 0; i < switchSample; ++i)
        ASSERT_EQ (outputs[0][i], input[i]) << "a dry blend passes the input exactly, sample " << i;

    float largestDifference = 0.0f, lateDifference = 0.0f;
    const auto settledSample = switchSample + (size_t) (0.1 * sampleRate);
    for (size_t i = switchSample; i < outputs[0].size(); ++i)
    {
        const auto difference = std::abs (outputs[0][i] - outputs[1][i]);
        largestDifference = std::max (largestDifference, difference);
        if (i >= settledSample)
            lateDifference = std::max (lateDifference, difference);
    }
    EXPECT_LT (largestDifference, 1.0e-2f) << "turning the blend up must not click";
    EXPECT_LT (lateDifference, 1.0e-4f) << "100 ms later the rested path sounds like one that never rested";
}

TEST (AssaultBlend, MixPercentIsLimitedToTheBlendRange)
{
    AmpControls controls;
    AssaultProcessor assault;
    assault.prepare (specFor (44100.0, 1));

    struct Case { float percent, proportion; };
    for (const auto& c : { Case { 0.0f, 0.0f }, Case { 37.5f, 0.375f }, Case { 100.0f, 1.0f } })
    {
        AmpControls::set (controls.amp.assault.mixAssault, c.percent);
        assault.update (controls.amp.assault, { 44100.0 });
        EXPECT_FLOAT_EQ (assault.getMixProportion(), c.proportion);
    }
}

TEST (AmpStage, UpdatingAndProcessingNeverAllocate)
{
    AmpControls controls;
    AmpProcessor amp;
    amp.prepare (specFor (44100.0, 2));
    amp.update (controls.amp, { 44100.0 });

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::Random random (5);
    for (int block = 0; block < 20; ++block)
    {
        for (auto* parameter : { controls.amp.presence, controls.amp.bass, controls.amp.middle, controls.amp.treble,
                                 controls.amp.master, controls.amp.preamp, controls.amp.assault.mixAssault })
            parameter->setValueNotifyingHost (random.nextFloat());
        *controls.amp.ampEnabled = block % 4 != 3;
        fillGuitarLike (buffer, block, 44100.0);

        AllocationCounter::Scope scope;
        amp.update (controls.amp, { 44100.0 });
        TestSupport::processInBlocks (amp, buffer);
        ASSERT_EQ (scope.allocations(), 0u) << "block " << block;
        ASSERT_TRUE (TestSupport::allFinite (buffer));
    }
}
