// What a host may hand the processor that no player would: rates far outside
// any interface's, parameter values that are not numbers, switches set
// between on and off, and input samples that are not audio.
#include <limits>

#include "support/AllocationCounter.h"
#include "support/ParameterTable.h"
#include "support/TestSupport.h"

using TestSupport::fillSine;
using TestSupport::makePreparedProcessor;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// A few blocks of a tone through the processor; false at the first block
// with a sample that is not finite.
bool processToneStaysFinite (MainProcessor& processor, int blocks = 3, int blockSize = 512)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < blocks; ++block)
    {
        fillSine (buffer, 0, 220.0, 48000.0, 0.3f, block * blockSize);
        fillSine (buffer, 1, 220.0, 48000.0, 0.3f, block * blockSize);
        processor.processBlock (buffer, midi);
        if (! TestSupport::allFinite (buffer))
            return false;
    }
    return true;
}

// The framework's range asserts when a proportion it clamps is NaN, before
// any mapping of ours sees it; a test that sends NaN on purpose expects that
// one assertion and fails on any other.
class NaNClampAssertionsExpected : private juce::Logger
{
public:
    NaNClampAssertionsExpected() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~NaNClampAssertionsExpected() override { juce::Logger::setCurrentLogger (previous); }

private:
    void logMessage (const juce::String& message) override
    {
        if (message.contains ("JUCE Assertion failure") && ! message.contains ("juce_NormalisableRange.h"))
            ADD_FAILURE() << message;
    }

    juce::Logger* previous;
};
} // namespace

// The stages size converters and buffers from the rate (the converters
// around the 48 kHz networks by 48 kHz over it): 0.1 Hz asked for 3.8 GB and
// 0.01 Hz failed to allocate. Every rate prepares within what the supported
// range's ends need and plays finite audio.
TEST (HostValues, AnySampleRatePreparesBoundedAndPlaysFinite)
{
    const auto bytesToPrepareAt = [] (double rate)
    {
        MainAudioProcessor processor;
        processor.setBusesLayout ({ { juce::AudioChannelSet::stereo() }, { juce::AudioChannelSet::stereo() } });
        processor.setRateAndBufferSizeDetails (rate, 512);
        size_t bytes = 0;
        {
            AllocationCounter::Scope scope;
            processor.prepareToPlay (rate, 512);
            bytes = scope.bytes();
        }
        EXPECT_TRUE (processToneStaysFinite (processor)) << "at " << rate << " Hz";
        return bytes;
    };

    // The most any supported rate needs, with room for what varies between
    // runs (the cabinet's responses arrive on their own thread).
    const auto bound = 2 * std::max (bytesToPrepareAt (8000.0), bytesToPrepareAt (768000.0));
    ASSERT_LT (bound, (size_t) 1 << 30);

    for (const auto rate : { 0.1, 0.01, 1.0e-30, 1.0, 7999.0, 768001.0, 1.0e12,
                             std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(), 0.0, -48000.0 })
        EXPECT_LE (bytesToPrepareAt (rate), bound) << "at " << rate << " Hz";
}

// NaN from a host made every sample NaN until the value changed (the
// framework's range passes NaN through its clamp); infinities clamp to the
// ends of the range. Every parameter, set either way a host sets one, gives
// finite audio and a finite normalised value; a float set to NaN keeps its
// value.
TEST (HostValues, NonFiniteParameterValuesGiveFiniteAudio)
{
    auto processor = makePreparedProcessor (2, 2);
    ASSERT_TRUE (processToneStaysFinite (*processor));
    const NaNClampAssertionsExpected nanClampAssertions;

    enum class Path { notifyingHost, rawNormalised };
    for (auto* parameter : processor->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        const auto isFloat = dynamic_cast<juce::AudioParameterFloat*> (parameter) != nullptr;

        for (const auto value : { notANumber, infinity, -infinity })
        {
            for (const auto path : { Path::notifyingHost, Path::rawNormalised })
            {
                SCOPED_TRACE (ranged->getParameterID() + " set to " + juce::String (value)
                              + (path == Path::notifyingHost ? " notifying the host" : " raw"));
                const auto before = parameter->getValue();

                if (path == Path::notifyingHost)
                {
                    parameter->setValueNotifyingHost (value);
                }
                else
                {
                    // As a format wrapper does; any later change lets the
                    // stages read it.
                    parameter->setValue (value);
                    processor->markParametersChanged();
                }

                const auto after = parameter->getValue();
                EXPECT_TRUE (after >= 0.0f && after <= 1.0f) << after;
                if (isFloat && std::isnan (value))
                {
                    EXPECT_EQ (after, before);
                }
                EXPECT_TRUE (processToneStaysFinite (*processor, 2));

                parameter->setValueNotifyingHost (parameter->getDefaultValue());
            }
        }
    }
}

// A host that sets a switch to 0.54 must read after restoring the state what
// it read before saving it; the switch reports the state it is in.
TEST (HostValues, SwitchesReadTheSameBeforeSavingAndAfterRestoring)
{
    for (const auto& row : TestSupport::expectedRows)
    {
        if (row.kind != TestSupport::Kind::boolean)
            continue;

        for (const auto normalised : { 0.54f, 0.49f, 0.99f, 0.5f, 0.01f })
        {
            SCOPED_TRACE (juce::String (row.id) + " set to " + juce::String (normalised));
            MainAudioProcessor saved;
            auto* parameter = saved.getValueTreeState().getParameter (row.id);
            ASSERT_NE (parameter, nullptr);

            parameter->setValueNotifyingHost (normalised);
            const auto read = parameter->getValue();
            EXPECT_EQ (read, normalised >= 0.5f ? 1.0f : 0.0f);

            juce::MemoryBlock block;
            saved.getStateInformation (block);
            MainAudioProcessor restored;
            restored.setStateInformation (block.getData(), (int) block.getSize());
            EXPECT_EQ (restored.getValueTreeState().getParameter (row.id)->getValue(), read);
        }
    }
}

// An input sample beyond the limit (+36 dBFS), an infinity or NaN is not
// audio and plays as silence: the take with such samples gives exactly what
// the take with zeros in their place gives. Samples up to the limit are
// untouched.
TEST (HostValues, CorruptInputSamplesPlayAsSilence)
{
    constexpr int blockSize = 512, blocks = 6;
    const auto limit = MainProcessor::maxInputMagnitude;
    const std::pair<int, float> corrupt[] = { { 100, notANumber }, { 700, infinity }, { 1300, -infinity }, { 1900, 1.0e30f },
                                              { 2500, -1.0e30f }, { 2600, std::nextafter (limit, infinity) },
                                              { 2700, -std::nextafter (limit, infinity) } };

    juce::AudioBuffer<float> clean (2, blockSize * blocks);
    fillSine (clean, 0, 196.0, 48000.0, 0.4f);
    fillSine (clean, 1, 196.0, 48000.0, 0.4f);
    // Full-limit samples are kept: with them in both takes, both must match.
    clean.setSample (0, 2000, limit);
    clean.setSample (1, 2001, -limit);
    auto damaged = clean;
    for (const auto& [index, sample] : corrupt)
    {
        clean.setSample (0, index, 0.0f);
        clean.setSample (1, index + 3, 0.0f);
        damaged.setSample (0, index, sample);
        damaged.setSample (1, index + 3, sample);
    }

    const auto render = [&] (juce::AudioBuffer<float> take)
    {
        auto processor = makePreparedProcessor (2, 2, 48000.0, blockSize);
        juce::MidiBuffer midi;
        for (int block = 0; block < blocks; ++block)
        {
            juce::AudioBuffer<float> view (take.getArrayOfWritePointers(), 2, block * blockSize, blockSize);
            processor->processBlock (view, midi);
        }
        return take;
    };

    const auto expected = render (clean);
    const auto got = render (damaged);
    ASSERT_TRUE (TestSupport::allFinite (got));
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < got.getNumSamples(); ++i)
            ASSERT_EQ (got.getSample (channel, i), expected.getSample (channel, i)) << channel << ", " << i;
}
