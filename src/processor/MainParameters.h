#pragma once

#include "stages/eq/EqProcessor.h"
#include "stages/cabinet/ImpulseResponseProcessor.h"
#include "stages/pedals/PedalsProcessor.h"
#include "stages/amp/AmpProcessor.h"
#include "stages/trim/TrimStage.h"

// Non-owning pointers to every parameter, filled while the layout is built so
// that the audio code never looks a parameter up by ID. The value-tree state
// owns the parameters; they live as long as the processor.
struct MainParameters
{
    juce::AudioParameterBool* pluginEnabled = nullptr;
    juce::AudioParameterFloat* inputGain = nullptr;
    juce::AudioParameterFloat* outputGain = nullptr;
    juce::AudioParameterFloat* inputGainUi = nullptr;
    juce::AudioParameterFloat* outputGainUi = nullptr;
    // "Stereo". A stereo input: off fills a silent right input from the
    // left. A mono input on a stereo output: on puts the two cabinet paths
    // one in each ear, off plays their sum in both.
    juce::AudioParameterBool* isInStereo = nullptr;

    PedalsParameters pedals;
    IRParameters impulseResponse;
    AmpParameters amp;
    EqParameters eq;
};

// Builds the groups in host order and fills the record.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (MainParameters& parameters);
