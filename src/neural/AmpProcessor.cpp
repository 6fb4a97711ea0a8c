#include "AmpProcessor.h"
#include "processor/ParameterHelpers.h"

#if VANTOR_HAS_BINARY_DATA
 #include "BinaryData.h"
#endif

namespace
{
using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;

// Cookbook shelves and peaks are only defined up to half the sample rate.
constexpr double maximumFilterFractionOfRate = 0.49;

float belowNyquist (float frequencyHz, double sampleRate) noexcept
{
    return juce::jmin (frequencyHz, (float) (sampleRate * maximumFilterFractionOfRate));
}

float valueOr (const juce::AudioParameterFloat* parameter, float fallback) noexcept
{
    return parameter != nullptr ? parameter->get() : fallback;
}

// Until the first update the tone filters pass the signal unchanged.
constexpr std::array<float, 6> unityBiquad { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };

juce::String wholeDecibels (float value, int)
{
    return juce::String ((int) value); // truncated toward zero: -40.7 shows "-40"
}
} // namespace

AmpProcessor::AmpProcessor()
{
    *chain.get<presenceIndex>().state = unityBiquad;
    *chain.get<bassIndex>().state = unityBiquad;
    *chain.get<middleIndex>().state = unityBiquad;
    *chain.get<trebleIndex>().state = unityBiquad;
    chain.get<masterGainIndex>().setRampDurationSeconds (gainRampSeconds);
}

void AmpProcessor::addParameters (juce::AudioProcessorParameterGroup& group, AmpParameters& parameters)
{
    using namespace Vantor::Params;
    using juce::AudioParameterBool;
    using juce::AudioParameterFloat;

    const juce::NormalisableRange<float> toneRange { -toneRangeDb, toneRangeDb };

    parameters.ampEnabled = addTo<AudioParameterBool> (group, id ("ampEnabled"), "Amp - Enabled", true);
    parameters.gateThreshold = addTo<AudioParameterFloat> (
        group, id ("gateThreshold"), "Amp - Gate", juce::NormalisableRange<float> { gateKnobMinimumDb, 0.0f }, defaultGateKnobDb,
        juce::AudioParameterFloatAttributes()
            .withLabel ("dB")
            .withStringFromValueFunction (wholeDecibels)
            .withValueFromStringFunction (leadingNumber));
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
    loadEmbeddedModel();
}

void AmpProcessor::loadEmbeddedModel()
{
#if VANTOR_HAS_BINARY_DATA
    int size = 0;
    if (const auto* data = BinaryData::getNamedResource (modelResourceName, size))
        getAmpModel().loadModel (data, (size_t) size);
#endif
    // Without the resource the model element passes the converted input.
}

void AmpProcessor::updateParameters (const AmpParameters& amp, const AssaultParameters& assault, double sampleRate) noexcept
{
    const auto bypassed = amp.ampEnabled != nullptr && ! Vantor::Params::isOn (amp.ampEnabled);

    chain.get<masterGainIndex>().setGainDecibels (valueOr (amp.master, 0.0f));

    chain.setBypassed<assaultIndex> (bypassed);
    chain.get<assaultIndex>().updateParameters (assault, sampleRate);

    chain.setBypassed<ampModelIndex> (bypassed);
    chain.get<ampModelIndex>().setConditioning (valueOr (amp.preamp, defaultPreamp));

    chain.setBypassed<presenceIndex> (bypassed);
    chain.setBypassed<bassIndex> (bypassed);
    chain.setBypassed<middleIndex> (bypassed);
    chain.setBypassed<trebleIndex> (bypassed);
    updateToneStack (amp, sampleRate);
}

void AmpProcessor::updateToneStack (const AmpParameters& amp, double sampleRate) noexcept
{
    // Before the first preparation there is no rate to design for.
    if (! (sampleRate > 0.0))
        return;

    using Vantor::Params::decibelsToGain;
    const auto gainOf = [] (const juce::AudioParameterFloat* parameter) { return decibelsToGain (valueOr (parameter, 0.0f)); };

    // Written into the existing shared coefficient sets: nothing is allocated
    // on the audio thread.
    *chain.get<presenceIndex>().state = ArrayCoefficients::makeHighShelf (
        sampleRate, belowNyquist (presenceHz, sampleRate), presenceQ, gainOf (amp.presence));
    *chain.get<bassIndex>().state = ArrayCoefficients::makeLowShelf (
        sampleRate, belowNyquist (bassHz, sampleRate), bassQ, gainOf (amp.bass));
    *chain.get<middleIndex>().state = ArrayCoefficients::makePeakFilter (
        sampleRate, belowNyquist (middleHz, sampleRate), middleQ, gainOf (amp.middle));
    *chain.get<trebleIndex>().state = ArrayCoefficients::makePeakFilter (
        sampleRate, belowNyquist (trebleHz, sampleRate), trebleQ, gainOf (amp.treble));

    toneSampleRate = sampleRate;
}

void AmpProcessor::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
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
