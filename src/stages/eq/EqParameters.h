#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// The graphic EQ's switch and nine band gains.
// Every pointer is set once the layout is built and the value-tree state
// owns the parameters, so stages use them directly.
struct EqParameters
{
    juce::AudioParameterBool* enabledEq = nullptr;
    juce::AudioParameterFloat* bandOneEq = nullptr;
    juce::AudioParameterFloat* bandTwoEq = nullptr;
    juce::AudioParameterFloat* bandThreeEq = nullptr;
    juce::AudioParameterFloat* bandFourEq = nullptr;
    juce::AudioParameterFloat* bandFiveEq = nullptr;
    juce::AudioParameterFloat* bandSixEq = nullptr;
    juce::AudioParameterFloat* bandSevenEq = nullptr;
    juce::AudioParameterFloat* bandEightEq = nullptr;
    juce::AudioParameterFloat* bandNineEq = nullptr;

    std::array<juce::AudioParameterFloat*, 9> bands() const noexcept
    {
        return { bandOneEq, bandTwoEq, bandThreeEq, bandFourEq, bandFiveEq,
                 bandSixEq, bandSevenEq, bandEightEq, bandNineEq };
    }
};
