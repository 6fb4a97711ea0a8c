#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The Assault blend's one knob.
// Every pointer is set once the layout is built and the value-tree state
// owns the parameters, so stages use them directly.
struct AssaultParameters
{
    juce::AudioParameterFloat* mixAssault = nullptr;
};
