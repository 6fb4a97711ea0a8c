#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "FiniteParameters.h"

// Small shared helpers for building and reading parameters. Every stage's
// addParameters uses the same text conventions, so they live in one place.
namespace Vantor::Params
{
constexpr int versionHint = 1;
constexpr char groupSeparator[] = "|";

// Levels at or below this are treated as silence (gain exactly 0).
constexpr float silenceDb = -100.0f;

juce::String twoDecimals (float value, int maximumLength);
float leadingNumber (const juce::String& text);

// Attributes for a continuous float parameter shown with two decimals and an
// optional unit label, parsed back from the leading number of the text.
juce::AudioParameterFloatAttributes twoDecimalAttributes (const juce::String& label = {});

juce::ParameterID id (const char* parameterId);

// A bool parameter counts as on at 0.5 and above; a choice reads as its
// rounded value.
inline bool isOn (const juce::AudioParameterBool* parameter) noexcept
{
    return parameter->get();
}

inline float decibelsToGain (float decibels) noexcept
{
    return decibels > silenceDb ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
}

inline float gainToDecibels (float gain) noexcept
{
    return gain > 0.0f ? juce::jmax (20.0f * std::log10 (gain), silenceDb) : silenceDb;
}

// The class a parameter asked for by its framework type is made of: floats
// and switches are ours (FiniteParameters.h says why), the rest as asked.
template <typename ParameterType>
struct MadeAs
{
    using type = ParameterType;
};
template <>
struct MadeAs<juce::AudioParameterFloat>
{
    using type = FloatParameter;
};
template <>
struct MadeAs<juce::AudioParameterBool>
{
    using type = SwitchParameter;
};

// Adds a parameter to a group and returns the typed pointer that the stage's
// record keeps (the group, and later the value-tree state, owns it).
template <typename ParameterType, typename... Args>
ParameterType* addTo (juce::AudioProcessorParameterGroup& group, Args&&... args)
{
    auto parameter = std::make_unique<typename MadeAs<ParameterType>::type> (std::forward<Args> (args)...);
    auto* raw = parameter.get();
    group.addChild (std::move (parameter));
    return raw;
}

// Appends an empty group to the layout and returns it so parameters can be
// added afterwards; the group's position is fixed by when it was appended.
juce::AudioProcessorParameterGroup& appendGroup (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                                 const juce::String& groupId,
                                                 const juce::String& groupName);
} // namespace Vantor::Params
