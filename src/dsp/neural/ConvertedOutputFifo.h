#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace Vantor
{
// The output side of a network between converters: per channel, what the
// output converter made, handed on to the host's block a fixed latency
// later. Primed with that latency in silence, so the first converted sample
// lands exactly latencySamples into the output.
//
// prepare() allocates (off the audio thread); push() and pop() do not.
class ConvertedOutputFifo
{
public:
    // Room for the latency, a block and a little slack.
    void prepare (int channels, int latencySamples, int maximumBlockSamples);

    // Anything beyond the room would mean the converters ran ahead, which
    // they cannot, so it is dropped.
    void push (int channel, const float* samples, int count) noexcept;

    // Should the converters ever fall further behind than measured, the last
    // sample is held rather than letting unprocessed input through.
    void pop (int channel, float* destination, int count) noexcept;

private:
    static constexpr int slackSamples = 64;

    juce::AudioBuffer<float> samples;
    std::vector<int> pending;
    std::vector<float> held;
};
} // namespace Vantor
