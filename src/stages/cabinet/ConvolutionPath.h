#pragma once

#include <juce_dsp/juce_dsp.h>

// One cabinet path: a convolution and then its level.
//
// The convolution builds its engines on the queue it is given rather than on
// a background thread of its own. The framework's queue takes commands from
// one thread at a time (its push is a single-writer FIFO), and a convolution
// pushes from the audio thread: when a new response is handed over, when a
// cross-fade ends, and on reset. So a queue may be shared by the paths of one
// instance, which one audio thread drives, but never by several instances,
// which a host may run on several audio threads at once.
class ConvolutionPath
{
public:
    explicit ConvolutionPath (juce::dsp::ConvolutionMessageQueue& instanceQueue) : convolution (instanceQueue) {}

    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        convolution.prepare (spec);
        gain.prepare (spec);
    }

    void reset() noexcept
    {
        convolution.reset();
        gain.reset();
    }

    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
    {
        convolution.process (context);
        gain.process (context);
    }

    juce::dsp::Convolution convolution;
    juce::dsp::Gain<float> gain;
};
