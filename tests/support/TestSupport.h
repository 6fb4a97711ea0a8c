#pragma once

#include <gtest/gtest.h>
#include "plugin/MainAudioProcessor.h"

namespace TestSupport
{
// A parameter's value in its own units.
inline float plainValue (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

// The end of the parameter's range farther from its value: surely another value.
inline float fartherEndOfRange (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    const auto value = plainValue (parameter);
    return value - range.start > range.end - value ? range.start : range.end;
}

constexpr double pi = 3.14159265358979323846;

// A processor with the given bus layout, prepared at the given rate.
std::unique_ptr<MainAudioProcessor> makePreparedProcessor (int inputChannels, int outputChannels,
                                                           double sampleRate = 48000.0, int blockSize = 512);

void setParameter (MainProcessor& processor, const juce::String& parameterId, float value);

// Switches off every stage that has a switch, so the chain passes audio
// through its trims only.
void switchOffStages (MainProcessor& processor);

void fillSine (juce::AudioBuffer<float>& buffer, int channel, double frequency, double sampleRate,
               float amplitude, int startSample = 0);

// Runs silent blocks until the start-up gain ramps have settled.
void settle (MainProcessor& processor, int channels, int blockSize = 512, int blocks = 20);

bool allFinite (const juce::AudioBuffer<float>& buffer);

// Loads a state document as the processor's state, as a host would.
void setStateFromXml (MainProcessor& processor, const juce::XmlElement& xml);
std::unique_ptr<juce::XmlElement> getStateAsXml (MainProcessor& processor);

// A folder below the temporary HOME, removed with the object.
struct TemporaryFolder
{
    TemporaryFolder();
    ~TemporaryFolder();
    juce::File folder;
};
} // namespace TestSupport
