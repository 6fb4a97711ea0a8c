#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

#include "MultiChannelBiquad.h"

// Set-up shared by every stage with filters or knob-driven gains.
namespace Vantor::Filters
{
// Every knob-driven gain ramps linearly over this time; filter coefficients
// change at once.
constexpr double gainRampSeconds = 0.05;

// Cookbook shelves and peaks, and the framework's TPT filters, are only
// defined below half the sample rate.
constexpr double maximumCutoffFractionOfRate = 0.49;

inline float belowNyquist (float frequencyHz, double sampleRate) noexcept
{
    return juce::jmin (frequencyHz, (float) (sampleRate * maximumCutoffFractionOfRate));
}

// b0 b1 b2 a0 a1 a2 of a biquad that passes the signal unchanged.
constexpr std::array<float, 6> passThroughCoefficients { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };

// Gives the filter's coefficient set the pass-through values (and with them
// the storage of a full biquad), so it passes the signal unchanged until the
// first update and later updates only copy numbers into it: nothing is
// allocated on the audio thread.
inline void startAsPassThrough (MultiChannelBiquad& filter)
{
    *filter.state = passThroughCoefficients;
}
} // namespace Vantor::Filters
