#include "TweakerProcessor.h"
#include "processor/ParameterHelpers.h"

namespace
{
using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;

// Cookbook peaks and shelves are only defined below half the sample rate; at
// very low host rates the high band is pulled down to here.
constexpr double maximumFilterFractionOfRate = 0.49;

// Until the first update the bands pass the signal unchanged.
constexpr std::array<float, 6> unityBiquad { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };

float belowNyquist (float frequencyHz, double sampleRate) noexcept
{
    return juce::jmin (frequencyHz, (float) (sampleRate * maximumFilterFractionOfRate));
}
} // namespace

TweakerProcessor::TweakerProcessor()
{
    // Each band owns its coefficient set from here on; updates only copy
    // numbers into it, so the audio thread never touches the heap.
    *chain.get<highIndex>().state = unityBiquad;
    *chain.get<highMidIndex>().state = unityBiquad;
    *chain.get<lowMidIndex>().state = unityBiquad;
    *chain.get<lowIndex>().state = unityBiquad;
    chain.get<levelIndex>().setRampDurationSeconds (gainRampSeconds);
}

void TweakerProcessor::addParameters (juce::AudioProcessorParameterGroup& group, TweakerParameters& parameters)
{
    using namespace Vantor::Params;
    using juce::AudioParameterFloat;

    const juce::NormalisableRange<float> levelRange { -levelRangeDb, levelRangeDb };
    const juce::NormalisableRange<float> bandRange { -bandRangeDb, bandRangeDb };

    parameters.enabled = addTo<juce::AudioParameterBool> (group, id ("pluginEnabledTweaker"), "Tweaker - Enabled", false);
    parameters.level = addTo<AudioParameterFloat> (group, id ("levelTweaker"), "Tweaker - Level", levelRange, 0.0f);
    parameters.high = addTo<AudioParameterFloat> (group, id ("highTweaker"), "Tweaker - High", bandRange, 0.0f);
    parameters.highMid = addTo<AudioParameterFloat> (group, id ("highMidTweaker"), "Tweaker - High Mid", bandRange, 0.0f);
    parameters.lowMid = addTo<AudioParameterFloat> (group, id ("lowMidTweaker"), "Tweaker - Low Mid", bandRange, 0.0f);
    parameters.low = addTo<AudioParameterFloat> (group, id ("lowTweaker"), "Tweaker - Low", bandRange, 0.0f);
}

void TweakerProcessor::updateParameters (const TweakerParameters& parameters, double sampleRate) noexcept
{
    using Vantor::Params::decibelsToGain;

    chain.get<levelIndex>().setGainDecibels (parameters.level->get());

    // Before the first preparation there is no rate to design for.
    if (! (sampleRate > 0.0))
        return;

    *chain.get<highIndex>().state = ArrayCoefficients::makePeakFilter (
        sampleRate, belowNyquist (highHz, sampleRate), bandQ, decibelsToGain (parameters.high->get()));
    *chain.get<highMidIndex>().state = ArrayCoefficients::makePeakFilter (
        sampleRate, belowNyquist (highMidHz, sampleRate), bandQ, decibelsToGain (parameters.highMid->get()));
    *chain.get<lowMidIndex>().state = ArrayCoefficients::makePeakFilter (
        sampleRate, belowNyquist (lowMidHz, sampleRate), bandQ, decibelsToGain (parameters.lowMid->get()));
    *chain.get<lowIndex>().state = ArrayCoefficients::makeLowShelf (
        sampleRate, belowNyquist (lowShelfHz, sampleRate), bandQ, decibelsToGain (parameters.low->get()));
}

void TweakerProcessor::prepare (const juce::dsp::ProcessSpec& spec)
{
    chain.prepare (spec);
    reset();
}

void TweakerProcessor::reset() noexcept
{
    chain.reset();
}

void TweakerProcessor::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    if (context.isBypassed)
        return;

    chain.process (context);
}
