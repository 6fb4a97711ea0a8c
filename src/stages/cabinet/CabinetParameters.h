#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The cabinet's switch and its two paths' settings.
// Every pointer is set once the layout is built and the value-tree state
// owns the parameters, so stages use them directly.
struct IRParameters
{
    juce::AudioParameterBool* irProcessingEnabled = nullptr;

    juce::AudioParameterBool* leftImpulseResponseEnabled = nullptr;
    juce::AudioParameterBool* leftIrPolarityFlipped = nullptr;
    juce::AudioParameterFloat* leftImpulseResponseLevel = nullptr;
    juce::AudioParameterChoice* leftImpulseResponseIndex = nullptr;

    juce::AudioParameterBool* rightImpulseResponseEnabled = nullptr;
    juce::AudioParameterBool* rightIrPolarityFlipped = nullptr;
    juce::AudioParameterFloat* rightImpulseResponseLevel = nullptr;
    juce::AudioParameterChoice* rightImpulseResponseIndex = nullptr;
};
