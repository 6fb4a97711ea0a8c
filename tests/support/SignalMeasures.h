#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace TestSupport
{
// The lag (0 to maximumLag) at which channel 0 of the output best matches
// channel 0 of the input: the delay of a system, read by cross-correlation,
// so it holds for nonlinear stages driven with broadband noise.
inline int delayOf (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input, int maximumLag)
{
    const auto* out = output.getReadPointer (0);
    const auto* in = input.getReadPointer (0);
    const auto length = juce::jmin (input.getNumSamples(), output.getNumSamples()) - maximumLag;

    int bestLag = -1;
    double best = 0.0;
    for (int lag = 0; lag <= maximumLag; ++lag)
    {
        double sum = 0.0;
        for (int i = 0; i < length; ++i)
            sum += (double) out[i + lag] * in[i];
        if (std::abs (sum) > best)
        {
            best = std::abs (sum);
            bestLag = lag;
        }
    }
    return bestLag;
}
} // namespace TestSupport
