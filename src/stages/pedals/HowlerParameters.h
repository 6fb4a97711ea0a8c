#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The Howler's parameters, all five sections.
// Every pointer is set once the layout is built and the value-tree state
// owns the parameters, so stages use them directly.
struct HowlerParameters
{
    juce::AudioParameterBool* enabled = nullptr;
    juce::AudioParameterFloat* inputGain = nullptr;
    juce::AudioParameterFloat* outputGain = nullptr;
    juce::AudioParameterFloat* inputGainUi = nullptr;
    juce::AudioParameterFloat* outputGainUi = nullptr;
    juce::AudioParameterFloat* mix = nullptr;

    juce::AudioParameterBool* biasEnabled = nullptr;
    juce::AudioParameterFloat* bias = nullptr;

    juce::AudioParameterBool* distortionEnabled = nullptr;
    juce::AudioParameterChoice* distortionType = nullptr;
    juce::AudioParameterFloat* distortionInGain = nullptr;
    juce::AudioParameterFloat* distortionLowpass = nullptr;
    juce::AudioParameterFloat* distortionHighpass = nullptr;
    juce::AudioParameterFloat* distortionCompGain = nullptr;
    juce::AudioParameterFloat* distortionMix = nullptr;
    juce::AudioParameterChoice* distortionOversampler = nullptr;

    juce::AudioParameterBool* multiBandEnabled = nullptr;
    juce::AudioParameterFloat* multiBandFreq = nullptr;
    juce::AudioParameterFloat* multiBandLowVolume = nullptr;
    juce::AudioParameterFloat* multiBandHighVolume = nullptr;

    juce::AudioParameterBool* ladderEnabled = nullptr;
    juce::AudioParameterChoice* ladderMode = nullptr;
    juce::AudioParameterFloat* ladderCutoff = nullptr;
    juce::AudioParameterFloat* ladderResonance = nullptr;
    juce::AudioParameterFloat* ladderDrive = nullptr;
};
