#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The Faux-tin pedal's parameters.
// Every pointer is set once the layout is built and the value-tree state
// owns the parameters, so stages use them directly.
struct TS808Parameters
{
    juce::AudioParameterBool* enabled = nullptr;
    juce::AudioParameterFloat* overdrive = nullptr;
    juce::AudioParameterFloat* gain = nullptr;
    juce::AudioParameterFloat* tone = nullptr;
};
