#include "FiniteParameters.h"

namespace Vantor::Params
{
juce::NormalisableRange<float> FloatParameter::keepingValueForNaN (const juce::NormalisableRange<float>& original)
{
    // The framework clamps the proportion before it calls the mapping, and a
    // clamp passes NaN through; everything else is the original's own
    // arithmetic, so every finite value maps exactly as before.
    juce::NormalisableRange<float> mapped (
        original.start, original.end,
        [this, original] (float, float, float proportion)
        { return std::isnan (proportion) ? get() : original.convertFrom0to1 (proportion); },
        [original] (float, float, float value) { return original.convertTo0to1 (value); },
        [original] (float, float, float value) { return original.snapToLegalValue (value); });

    // Hosts and the editor read these: the step count and the slider's skew.
    mapped.interval = original.interval;
    mapped.skew = original.skew;
    mapped.symmetricSkew = original.symmetricSkew;
    return mapped;
}
} // namespace Vantor::Params
