// The noise gate: threshold from the amp's gate knob, the expansion law,
// the closed flag the editor's lamp polls, and the bypass.
#include "dsp/NoiseGate.h"
#include "stages/amp/GateStage.h"
#include "support/AllocationCounter.h"
#include "support/TestSupport.h"

namespace
{
using Gate = Vantor::NoiseGate<float>;

constexpr double sampleRate = 48000.0;

// The gate as the main processor configures it.
struct GateFixture : ::testing::Test
{
    void prepare (int channels, int blockSize, float thresholdDb)
    {
        gate.setAttack (GateStage::attackMs);
        gate.setRelease (GateStage::releaseMs);
        gate.setRatio (GateStage::ratio);
        gate.setThreshold (thresholdDb);
        gate.prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) channels });
    }

    void process (juce::AudioBuffer<float>& buffer, bool bypassed = false)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        juce::dsp::ProcessContextReplacing<float> context (block);
        context.isBypassed = bypassed;
        gate.process (context);
    }

    Gate gate;
};

float decibelsOf (float gain) { return 20.0f * std::log10 (gain); }
} // namespace

TEST (NoiseGateThreshold, FollowsTheAmpGateKnobMirrored)
{
    struct Case { float knob, thresholdDb; };
    const Case cases[] = { { -40.0f, -40.0f }, { -80.0f, 0.0f }, { 0.0f, -80.0f }, { -10.0f, -70.0f } };

    auto processor = TestSupport::makePreparedProcessor (1, 1);
    for (const auto& c : cases)
    {
        TestSupport::setParameter (*processor, "gateThreshold", c.knob);
        TestSupport::settle (*processor, 1, 512, 1);
        EXPECT_FLOAT_EQ (processor->getNoiseGate().getThreshold(), c.thresholdDb) << "knob " << c.knob;
    }
}

TEST_F (GateFixture, SteadyLevelsBelowThresholdAreExpandedByTheRatio)
{
    // With ratio 4 every dB under the threshold costs three more.
    struct Case { float levelDb, expectedGainDb; };
    const Case cases[] = { { -30.0f, -30.0f }, { -25.0f, -15.0f }, { -21.0f, -3.0f }, { -10.0f, 0.0f }, { 0.0f, 0.0f } };
    constexpr float thresholdDb = -20.0f;

    for (const auto& c : cases)
    {
        prepare (1, 4800, thresholdDb);
        const auto level = juce::Decibels::decibelsToGain (c.levelDb);
        juce::AudioBuffer<float> buffer (1, 4800);

        for (int block = 0; block < 10; ++block) // one second of a steady level
        {
            juce::FloatVectorOperations::fill (buffer.getWritePointer (0), level, buffer.getNumSamples());
            process (buffer);
        }

        const auto gain = buffer.getSample (0, buffer.getNumSamples() - 1) / level;
        EXPECT_NEAR (decibelsOf (gain), c.expectedGainDb, 0.05f) << "level " << c.levelDb << " dB";
    }
}

TEST_F (GateFixture, SilenceClosesCompletely)
{
    prepare (1, 512, -80.0f);
    juce::AudioBuffer<float> buffer (1, 512);

    // Open first, so the flag has to move.
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.5f, 512);
    process (buffer);
    ASSERT_FALSE (gate.isClosed());

    gate.reset();
    buffer.clear();
    process (buffer);

    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
    EXPECT_TRUE (gate.isClosed());
}

TEST_F (GateFixture, ClosedFlagFollowsTheLastSampleOfEachBlock)
{
    // Each row is one block of a steady level on both channels, played in
    // order; the flag tells the state at the block's last sample.
    struct Step { float levelDb; int numSamples; bool closedAfter; };
    const Step steps[] = {
        { -20.0f, 64, false },   // well above the threshold: open from the start
        { -20.0f, 4800, false },
        { -200.0f, 64, false },  // the release holds the envelope up for a while
        { -200.0f, 48000, true }, // a second of silence: closed
        { -20.0f, 4800, false }, // playing again opens it
    };

    prepare (2, 48000, -60.0f);
    juce::AudioBuffer<float> buffer (2, 48000);
    size_t allocations = 0;
    for (const auto& step : steps)
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, 0, step.numSamples);
        const auto level = step.levelDb > -200.0f ? juce::Decibels::decibelsToGain (step.levelDb) : 0.0f;
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (block.getWritePointer (channel), level, step.numSamples);

        AllocationCounter::Scope scope;
        process (block);
        allocations += scope.allocations();
        EXPECT_EQ (gate.isClosed(), step.closedAfter) << step.levelDb << " dB for " << step.numSamples << " samples";
    }
    EXPECT_EQ (allocations, 0u);
}

TEST_F (GateFixture, BypassedGatePassesAudioAndNoStateMoves)
{
    prepare (2, 256, 0.0f); // would attenuate almost anything
    juce::AudioBuffer<float> buffer (2, 256), original (2, 256);

    // Loud enough to open even this threshold: the flag reads open.
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 2.0f, 256);
    process (buffer);
    ASSERT_FALSE (gate.isClosed());

    TestSupport::fillSine (buffer, 0, 220.0, sampleRate, 0.1f);
    TestSupport::fillSine (buffer, 1, 330.0, sampleRate, 0.1f);
    original.makeCopyOf (buffer);
    process (buffer, true);

    EXPECT_FALSE (gate.isClosed());
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (channel, i), original.getSample (channel, i));
}

TEST (NoiseGateInProcessor, AmpSwitchBypassesTheGate)
{
    auto processor = TestSupport::makePreparedProcessor (2, 2, 48000.0, 256);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 256);

    const auto play = [&] (float level, int blocks)
    {
        for (int block = 0; block < blocks; ++block)
        {
            for (int channel = 0; channel < 2; ++channel)
                TestSupport::fillSine (buffer, channel, 220.0, 48000.0, level, block * 256);
            processor->processBlock (buffer, midi);
        }
    };

    play (0.5f, 4);
    ASSERT_FALSE (processor->isGateClosed());

    // With the amp off the gate is bypassed: a second of silence leaves it open.
    TestSupport::setParameter (*processor, "ampEnabled", 0.0f);
    play (0.0f, 200);
    EXPECT_FALSE (processor->isGateClosed());

    // Back on, the same silence closes it.
    TestSupport::setParameter (*processor, "ampEnabled", 1.0f);
    play (0.0f, 200);
    EXPECT_TRUE (processor->isGateClosed());
}
