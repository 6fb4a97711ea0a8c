#pragma once

#include <juce_dsp/juce_dsp.h>

// A delay of a whole number of samples, per channel, for keeping a path that
// skips a stage in time with the path through it. A path not in use is still
// recorded, so switching it in plays the recent past rather than silence.
class SampleDelay
{
public:
    // Allocates; the delay is fixed until the next prepare.
    void prepare (int numChannels, int delaySamples)
    {
        delay = juce::jmax (0, delaySamples);
        history.setSize (juce::jmax (1, numChannels), juce::jmax (1, delay));
        reset();
    }

    void reset() noexcept
    {
        history.clear();
        writePosition = 0;
    }

    int getDelaySamples() const noexcept { return delay; }

    // Replaces the block with its own signal, delayed.
    void process (const juce::dsp::AudioBlock<float>& block) noexcept { run (block, true); }

    // Records the block and leaves it as it is.
    void record (const juce::dsp::AudioBlock<float>& block) noexcept { run (block, false); }

private:
    void run (const juce::dsp::AudioBlock<float>& block, bool replace) noexcept
    {
        if (delay == 0)
            return;

        // Channels beyond the prepared ones are left alone.
        const auto channels = juce::jmin ((int) block.getNumChannels(), history.getNumChannels());
        const auto numSamples = (int) block.getNumSamples();

        for (int channel = 0; channel < channels; ++channel)
        {
            auto* samples = block.getChannelPointer ((size_t) channel);
            auto* line = history.getWritePointer (channel);
            auto position = writePosition;

            for (int i = 0; i < numSamples; ++i)
            {
                const auto delayed = line[position];
                line[position] = samples[i];
                if (replace)
                    samples[i] = delayed;
                if (++position == delay)
                    position = 0;
            }
        }

        writePosition = (writePosition + numSamples) % delay;
    }

    juce::AudioBuffer<float> history;
    int delay = 0;
    int writePosition = 0;
};
