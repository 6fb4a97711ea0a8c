#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "HowlerParameters.h"
#include "TS808Parameters.h"
#include "TweakerParameters.h"

// The pedal board's switch and its three pedals' records.
// Every pointer is set once the layout is built and the value-tree state
// owns the parameters, so stages use them directly.
struct PedalsParameters
{
    juce::AudioParameterBool* pedalsEnabled = nullptr;
    TweakerParameters tweaker;
    HowlerParameters howler;
    TS808Parameters ts808;
};
