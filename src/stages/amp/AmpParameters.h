#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "AssaultParameters.h"

// The amp's parameters, the gate knob and the Assault blend's record.
// Every pointer is set once the layout is built and the value-tree state
// owns the parameters, so stages use them directly.
struct AmpParameters
{
    juce::AudioParameterBool* ampEnabled = nullptr;
    juce::AudioParameterFloat* gateThreshold = nullptr;
    juce::AudioParameterFloat* presence = nullptr;
    juce::AudioParameterFloat* bass = nullptr;
    juce::AudioParameterFloat* middle = nullptr;
    juce::AudioParameterFloat* treble = nullptr;
    juce::AudioParameterFloat* master = nullptr;
    juce::AudioParameterFloat* preamp = nullptr;
    AssaultParameters assault;
};
