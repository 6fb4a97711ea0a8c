#pragma once

#include <juce_dsp/juce_dsp.h>

#include "SampleDelay.h"

// The switched-off path of a stage with latency: while the stage is bypassed
// the block is replaced by its own input delayed by the stage's latency, and
// while it runs the input is recorded, so switching either way plays the
// recent past in time instead of a gap or a jump.
class BypassDelay
{
public:
    // Allocates; the delay is fixed until the next prepare.
    void prepare (const juce::dsp::ProcessSpec& spec, int latencySamples)
    {
        delay.prepare ((int) spec.numChannels, latencySamples);
    }

    void reset() noexcept { delay.reset(); }

    // True when the block was bypassed and already holds the stage's output;
    // otherwise the input is recorded and the stage runs as usual.
    bool handles (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
    {
        if (context.isBypassed)
        {
            delay.process (context.getOutputBlock());
            return true;
        }

        delay.record (context.getOutputBlock());
        return false;
    }

    int getDelaySamples() const noexcept { return delay.getDelaySamples(); }

private:
    SampleDelay delay;
};
