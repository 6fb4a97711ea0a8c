#include "AmpProcessor.h"
#include "core/ParameterHelpers.h"

#include "GateStage.h"
#include "core/EmbeddedModel.h"

namespace
{
using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;
} // namespace

static_assert (AmpModelSlot::preampAtUnity == AmpProcessor::defaultPreamp);

AmpProcessor::AmpProcessor()
{
    Vantor::Filters::startAsPassThrough (chain.get<presenceIndex>());
    Vantor::Filters::startAsPassThrough (chain.get<bassIndex>());
    Vantor::Filters::startAsPassThrough (chain.get<middleIndex>());
    Vantor::Filters::startAsPassThrough (chain.get<trebleIndex>());
    chain.get<masterGainIndex>().setRampDurationSeconds (Vantor::Filters::gainRampSeconds);
    // The pedals and the Assault drive put harmonics up to 24 kHz in front
    // of the network, which folds their products back into the band.
    chain.get<ampModelIndex>().getBuiltIn().setInputBandLimited (true);
}

void AmpProcessor::addParameters (juce::AudioProcessorParameterGroup& group, AmpParameters& parameters)
{
    using namespace Vantor::Params;
    using juce::AudioParameterBool;
    using juce::AudioParameterFloat;

    const juce::NormalisableRange<float> toneRange { -toneRangeDb, toneRangeDb };

    parameters.ampEnabled = addTo<AudioParameterBool> (group, id ("ampEnabled"), "Amp - Enabled", true);
    GateStage::addParameters (group, parameters);
    parameters.presence = addTo<AudioParameterFloat> (group, id ("presence"), "Amp - Presence", toneRange, 0.0f);
    parameters.bass = addTo<AudioParameterFloat> (group, id ("bass"), "Amp - Bass", toneRange, 0.0f);
    parameters.middle = addTo<AudioParameterFloat> (group, id ("mid"), "Amp - Middle", toneRange, 0.0f);
    parameters.treble = addTo<AudioParameterFloat> (group, id ("treble"), "Amp - Treble", toneRange, 0.0f);
    parameters.master = addTo<AudioParameterFloat> (group, id ("master"), "Amp - Master",
                                                    juce::NormalisableRange<float> { -masterRangeDb, masterRangeDb }, 0.0f);
    parameters.preamp = addTo<AudioParameterFloat> (group, id ("preamp"), "Amp - Pre-amp",
                                                    juce::NormalisableRange<float> { 0.0f, 1.0f }, defaultPreamp);
}

void AmpProcessor::prepare (const juce::dsp::ProcessSpec& spec)
{
    chain.prepare (spec);
    Vantor::loadEmbeddedModel (getAmpModel(), modelResourceName);
    chain.get<ampModelIndex>().prepareUserModel();
    bypassDelay.prepare (spec, getLatencySamples());
}

void AmpProcessor::update (const AmpParameters& amp, const Vantor::StageContext& context) noexcept
{
    // The amp's switch reaches it as a bypassed context, not from the record.
    chain.get<masterGainIndex>().setGainDecibels (amp.master->get());
    chain.get<assaultIndex>().update (amp.assault, context);
    chain.get<ampModelIndex>().setConditioning (amp.preamp->get());
    updateToneStack (amp, context.sampleRate);
}

void AmpProcessor::updateToneStack (const AmpParameters& amp, double sampleRate) noexcept
{
    // Before the first preparation there is no rate to design for.
    if (! (sampleRate > 0.0))
        return;

    using Vantor::Params::decibelsToGain;
    const auto gainOf = [] (const juce::AudioParameterFloat* parameter) { return decibelsToGain (parameter->get()); };

    // Written into the existing shared coefficient sets: nothing is allocated
    // on the audio thread.
    *chain.get<presenceIndex>().state = ArrayCoefficients::makeHighShelf (
        sampleRate, Vantor::Filters::belowNyquist (presenceHz, sampleRate), presenceQ, gainOf (amp.presence));
    *chain.get<bassIndex>().state = ArrayCoefficients::makeLowShelf (
        sampleRate, Vantor::Filters::belowNyquist (bassHz, sampleRate), bassQ, gainOf (amp.bass));
    *chain.get<middleIndex>().state = ArrayCoefficients::makePeakFilter (
        sampleRate, Vantor::Filters::belowNyquist (middleHz, sampleRate), middleQ, gainOf (amp.middle));
    *chain.get<trebleIndex>().state = ArrayCoefficients::makePeakFilter (
        sampleRate, Vantor::Filters::belowNyquist (trebleHz, sampleRate), trebleQ, gainOf (amp.treble));

    toneSampleRate = sampleRate;
}

void AmpProcessor::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    if (bypassDelay.handles (context))
        return;

    chain.process (context);
}

double AmpProcessor::getToneStackMagnitude (double frequencyHz) const noexcept
{
    if (! (toneSampleRate > 0.0))
        return 1.0;

    return chain.get<presenceIndex>().state->getMagnitudeForFrequency (frequencyHz, toneSampleRate)
         * chain.get<bassIndex>().state->getMagnitudeForFrequency (frequencyHz, toneSampleRate)
         * chain.get<middleIndex>().state->getMagnitudeForFrequency (frequencyHz, toneSampleRate)
         * chain.get<trebleIndex>().state->getMagnitudeForFrequency (frequencyHz, toneSampleRate);
}
