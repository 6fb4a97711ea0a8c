#include "TS808Processor.h"
#include "processor/ParameterHelpers.h"

#if VANTOR_HAS_BINARY_DATA
 #include "BinaryData.h"
#endif

namespace
{
// Cookbook shelves are only defined below half the sample rate.
constexpr double maximumFilterFractionOfRate = 0.49;

// Until the first update the shelf passes the signal unchanged.
constexpr std::array<float, 6> unityBiquad { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };
} // namespace

TS808Processor::TS808Processor()
{
    // The shelf owns its coefficient set from here on; updates copy numbers
    // into it without touching the heap.
    *chain.get<toneIndex>().state = unityBiquad;
    chain.get<levelIndex>().setRampDurationSeconds (gainRampSeconds);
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
    loadEmbeddedModel();
}

void TS808Processor::loadEmbeddedModel()
{
#if VANTOR_HAS_BINARY_DATA
    int size = 0;
    if (const auto* data = BinaryData::getNamedResource (modelResourceName, size))
        getModel().loadModel (data, (size_t) size);
#endif
}

void TS808Processor::updateParameters (const TS808Parameters& parameters, double sampleRate) noexcept
{
    const auto bypassed = ! Vantor::Params::isOn (parameters.enabled);

    chain.setBypassed<modelIndex> (bypassed);
    getModel().setConditioning (parameters.overdrive->get());

    chain.setBypassed<toneIndex> (bypassed);
    if (sampleRate > 0.0)
        *chain.get<toneIndex>().state = juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (
            sampleRate, juce::jmin (toneShelfHz, (float) (sampleRate * maximumFilterFractionOfRate)), toneShelfQ,
            Vantor::Params::decibelsToGain (parameters.tone->get()));

    chain.setBypassed<levelIndex> (bypassed);
    chain.get<levelIndex>().setGainDecibels (parameters.gain->get());
}

void TS808Processor::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    chain.process (context);
}
