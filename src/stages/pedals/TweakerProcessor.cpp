#include "TweakerProcessor.h"
#include "core/ParameterHelpers.h"

namespace
{
using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;
} // namespace

TweakerProcessor::TweakerProcessor()
{
    // Each band owns its coefficient set from here on; updates only copy
    // numbers into it, so the audio thread never touches the heap.
    Vantor::Filters::startAsPassThrough (chain.get<highIndex>());
    Vantor::Filters::startAsPassThrough (chain.get<highMidIndex>());
    Vantor::Filters::startAsPassThrough (chain.get<lowMidIndex>());
    Vantor::Filters::startAsPassThrough (chain.get<lowIndex>());
    chain.get<levelIndex>().setRampDurationSeconds (Vantor::Filters::gainRampSeconds);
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

void TweakerProcessor::update (const TweakerParameters& parameters, const Vantor::StageContext& context) noexcept
{
    using Vantor::Params::decibelsToGain;
    const auto sampleRate = context.sampleRate;

    chain.get<levelIndex>().setGainDecibels (parameters.level->get());

    // Before the first preparation there is no rate to design for.
    if (! (sampleRate > 0.0))
        return;

    *chain.get<highIndex>().state = ArrayCoefficients::makePeakFilter (
        sampleRate, Vantor::Filters::belowNyquist (highHz, sampleRate), bandQ, decibelsToGain (parameters.high->get()));
    *chain.get<highMidIndex>().state = ArrayCoefficients::makePeakFilter (
        sampleRate, Vantor::Filters::belowNyquist (highMidHz, sampleRate), bandQ, decibelsToGain (parameters.highMid->get()));
    *chain.get<lowMidIndex>().state = ArrayCoefficients::makePeakFilter (
        sampleRate, Vantor::Filters::belowNyquist (lowMidHz, sampleRate), bandQ, decibelsToGain (parameters.lowMid->get()));
    *chain.get<lowIndex>().state = ArrayCoefficients::makeLowShelf (
        sampleRate, Vantor::Filters::belowNyquist (lowShelfHz, sampleRate), bandQ, decibelsToGain (parameters.low->get()));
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
