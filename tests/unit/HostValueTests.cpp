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
