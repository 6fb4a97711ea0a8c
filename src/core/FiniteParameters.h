#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The parameter classes every stage's float and bool parameters are made of
// (addTo in ParameterHelpers.h picks them): a host's value reaches them
// unchecked through every plug-in format, so they are where a value a stage
// cannot use is turned into one it can.
namespace Vantor::Params
{
// A float parameter that a value which is not a number leaves unchanged. The
// framework's range maps NaN to NaN (its clamp passes it through), which made
// every sample after some stages NaN until the host sent another value.
// Infinities are clamped to the ends of the range by the framework already.
class FloatParameter : public juce::AudioParameterFloat
{
public:
    template <typename... Args>
    explicit FloatParameter (Args&&... args) : juce::AudioParameterFloat (std::forward<Args> (args)...)
    {
        range = keepingValueForNaN (range);
    }

private:
    // The same mapping, snapping, steps and skew, except that NaN maps to the
    // current value.
    juce::NormalisableRange<float> keepingValueForNaN (const juce::NormalisableRange<float>& original);
};

// A switch that reports the state it is in, 0 or 1. The framework keeps and
// reports whatever normalised value a host set (0.54 read back as 0.54) but
// stores the switch's state, so after a restore the host read 1 where it had
// read 0.54. A value that is not a number turns the switch off, as the
// framework's own reading of it does.
class SwitchParameter : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;

    float getValue() const override { return get() ? 1.0f : 0.0f; }
};
} // namespace Vantor::Params
