// What a host relies on beyond the audio itself: automation that reaches the
// next block with no message loop running, a reported latency that is the
// real one whatever is switched on, and a bypass that keeps that latency.
#include "support/SignalMeasures.h"
#include "support/TestSupport.h"

namespace
{
void setWithoutMessageLoop (MainProcessor& processor, const char* parameterId, float value)
{
    // As a host's automation does it: through the parameter only, with no
    // message loop to copy the value into the state tree.
    auto* parameter = processor.getValueTreeState().getParameter (parameterId);
    ASSERT_NE (parameter, nullptr) << parameterId;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

juce::AudioBuffer<float> whiteNoise (int channels, int length, float amplitude, juce::int64 seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (channels, length);
    for (int i = 0; i < length; ++i)
    {
        const auto sample = amplitude * (2.0f * random.nextFloat() - 1.0f);
        for (int channel = 0; channel < channels; ++channel)
            buffer.setSample (channel, i, sample);
    }
    return buffer;
}

void processInBlocks (MainProcessor& processor, juce::AudioBuffer<float>& buffer, int blockSize, bool hostBypass = false)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const auto length = juce::jmin (blockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        if (hostBypass)
            processor.processBlockBypassed (view, midi);
        else
            processor.processBlock (view, midi);
    }
}

} // namespace

TEST (HostBehaviour, AutomationReachesTheNextBlockWithoutAMessageLoop)
{
    auto processor = TestSupport::makePreparedProcessor (1, 1, 48000.0, 512);
    TestSupport::switchOffStages (*processor);
    TestSupport::settle (*processor, 1);

    juce::AudioBuffer<float> block (1, 512);
    juce::MidiBuffer midi;
    const auto lastSampleFor = [&]
    {
        for (int i = 0; i < block.getNumSamples(); ++i)
            block.setSample (0, i, 0.25f);
        processor->processBlock (block, midi);
        return block.getSample (0, block.getNumSamples() - 1);
    };

    for (int i = 0; i < 10; ++i)
        lastSampleFor();
    const auto before = lastSampleFor();

    setWithoutMessageLoop (*processor, "outputGainUi", -12.0f);
    ASSERT_TRUE (processor->haveParametersChanged()) << "the parameter itself raises the change flag";

    // The gain ramps over 50 ms: one block of 512 gets a fifth of the way.
    const auto after = lastSampleFor();
    EXPECT_LT (after, before * 0.9f);

    for (int i = 0; i < 10; ++i)
        lastSampleFor();
    EXPECT_NEAR (lastSampleFor(), before * juce::Decibels::decibelsToGain (-12.0f), 1.0e-4f);
}

TEST (HostBehaviour, ReportedLatencyIsTheMeasuredDelayWhateverIsSwitchedOn)
{
    struct Switches { bool pedals, fauxTin, amp; };
    constexpr int blockSize = 256;
    constexpr int maximumLag = 400;

    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        auto processor = TestSupport::makePreparedProcessor (1, 1, sampleRate, blockSize);
        const auto reported = processor->getLatencySamples();
        EXPECT_GE (reported, 0);

        for (int combination = 0; combination < 8; ++combination)
        {
            const Switches switches { (combination & 1) != 0, (combination & 2) != 0, (combination & 4) != 0 };
            TestSupport::setParameter (*processor, "pedalsEnabled", switches.pedals ? 1.0f : 0.0f);
            TestSupport::setParameter (*processor, "pluginEnabledTS808", switches.fauxTin ? 1.0f : 0.0f);
            TestSupport::setParameter (*processor, "ampEnabled", switches.amp ? 1.0f : 0.0f);
            TestSupport::setParameter (*processor, "enabledEq", 0.0f);
            TestSupport::setParameter (*processor, "irProcessingEnabled", 0.0f);
            TestSupport::setParameter (*processor, "gateThreshold", 0.0f); // gate fully open
            TestSupport::settle (*processor, 1, blockSize, 40);

            const auto input = whiteNoise (1, (int) (0.25 * sampleRate), 0.05f, 17 + combination);
            auto output = input;
            processInBlocks (*processor, output, blockSize);

            EXPECT_EQ (processor->getLatencySamples(), reported) << "switches never change the latency";
            EXPECT_NEAR (TestSupport::delayOf (output, input, maximumLag), reported, 1)
                << sampleRate << " Hz, pedals " << switches.pedals << ", Faux-tin " << switches.fauxTin
                << ", amp " << switches.amp;
        }
    }
}

TEST (HostBehaviour, BypassesAreDelayedByTheReportedLatency)
{
    for (const auto sampleRate : { 44100.0, 96000.0 })
    {
        auto processor = TestSupport::makePreparedProcessor (2, 2, sampleRate, 128);
        const auto latency = processor->getLatencySamples();
        EXPECT_GT (latency, 0) << sampleRate;

        for (const auto hostBypass : { false, true })
        {
            if (! hostBypass)
                TestSupport::setParameter (*processor, "pluginEnabled", 0.0f);

            const auto input = whiteNoise (2, 4096, 0.5f, 3);
            auto output = input;
            processInBlocks (*processor, output, 100, hostBypass);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = latency; i < input.getNumSamples(); ++i)
                    ASSERT_EQ (output.getSample (channel, i), input.getSample (channel, i - latency))
                        << sampleRate << " Hz, sample " << i << (hostBypass ? ", host bypass" : ", \"pluginEnabled\" off");

            TestSupport::setParameter (*processor, "pluginEnabled", 1.0f);
        }
    }
}

TEST (HostBehaviour, TheProgramsBeginWithTheFactoryDefault)
{
    MainAudioProcessor processor;
    EXPECT_GE (processor.getNumPrograms(), 32);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_TRUE (processor.getProgramName (-1).isEmpty());
    EXPECT_TRUE (processor.getProgramName (processor.getNumPrograms()).isEmpty());
}
