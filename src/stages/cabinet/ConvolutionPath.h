#pragma once

#include <juce_dsp/juce_dsp.h>

#include "CabinetConvolution.h"

// One cabinet path: a convolution and then its level.
class ConvolutionPath
{
public:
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

    CabinetConvolution convolution;
    juce::dsp::Gain<float> gain;
};
