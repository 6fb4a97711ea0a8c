#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The Tweaker pedal's parameters.
// Every pointer is set once the layout is built and the value-tree state
// owns the parameters, so stages use them directly.
struct TweakerParameters
{
    juce::AudioParameterBool* enabled = nullptr;
    juce::AudioParameterFloat* level = nullptr;
    juce::AudioParameterFloat* high = nullptr;
    juce::AudioParameterFloat* highMid = nullptr;
    juce::AudioParameterFloat* lowMid = nullptr;
    juce::AudioParameterFloat* low = nullptr;
};
