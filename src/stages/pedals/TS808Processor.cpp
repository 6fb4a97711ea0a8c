#include "TS808Processor.h"
#include "core/ParameterHelpers.h"

#include "core/EmbeddedModel.h"

static_assert (PedalModelSlot::overdriveAtUnity == TS808Processor::defaultOverdrive);

TS808Processor::TS808Processor()
{
    // The shelf owns its coefficient set from here on; updates copy numbers
    // into it without touching the heap.
    Vantor::Filters::startAsPassThrough (chain.get<toneIndex>());
    chain.get<levelIndex>().setRampDurationSeconds (Vantor::Filters::gainRampSeconds);
}

void TS808Processor::addParameters (juce::AudioProcessorParameterGroup& group, TS808Parameters& parameters)
{
    using namespace Vantor::Params;
    using juce::AudioParameterFloat;

    parameters.enabled = addTo<juce::AudioParameterBool> (group, id ("pluginEnabledTS808"), "Faux-tin - Enabled", false);
    parameters.overdrive = addTo<AudioParameterFloat> (group, id ("overdriveTS808"), "Faux-tin - Overdrive",
                                                       juce::NormalisableRange<float> { 0.0f, 1.0f }, defaultOverdrive);
    parameters.gain = addTo<AudioParameterFloat> (group, id ("gainTS808"), "Faux-tin - Gain",
                                                  juce::NormalisableRange<float> { -gainRangeDb, gainRangeDb }, 0.0f);
    parameters.tone = addTo<AudioParameterFloat> (group, id ("toneTS808"), "Faux-tin - Tone",
                                                  juce::NormalisableRange<float> { -toneRangeDb, toneRangeDb }, 0.0f);
}

void TS808Processor::prepare (const juce::dsp::ProcessSpec& spec)
{
    chain.prepare (spec);
    Vantor::loadEmbeddedModel (getModel(), modelResourceName);
    getModelSlot().prepareUserModel();
}

void TS808Processor::update (const TS808Parameters& parameters, const Vantor::StageContext& context) noexcept
{
    const auto sampleRate = context.sampleRate;

    getModelSlot().setConditioning (parameters.overdrive->get());

    if (sampleRate > 0.0)
        *chain.get<toneIndex>().state = juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (
            sampleRate, Vantor::Filters::belowNyquist (toneShelfHz, sampleRate), toneShelfQ,
            Vantor::Params::decibelsToGain (parameters.tone->get()));

    chain.get<levelIndex>().setGainDecibels (parameters.gain->get());
}

void TS808Processor::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    chain.process (context);
}
