#include "AssaultProcessor.h"
#include "core/ParameterHelpers.h"

namespace
{
using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;
} // namespace

AssaultProcessor::AssaultProcessor()
{
    assaultMixer.setMixingRule (juce::dsp::DryWetMixingRule::linear);
    // Starts at the knob's default (dry) so the first preparation does not
    // glide out of a fully driven sound.
    assaultMixer.setWetMixProportion (mixProportion);

    auto& inputBoost = driveChain.get<inputBoostIndex>();
    inputBoost.setRampDurationSeconds (Vantor::Filters::gainRampSeconds);
    inputBoost.setGainDecibels (inputBoostDb);

    auto& distortion = driveChain.get<distortionIndex>();
    distortion.setOversamplerIndex (DistortionStage::twoTimes);
    distortion.setShaperType (DistortionStage::tangentShaper);
    distortion.setDriveGainDecibels (driveGainDb);
    distortion.setCompensationGainDecibels (driveCompensationDb);
    distortion.setPreHighpassCutoff (drivePreHighpassHz);
    distortion.setPostLowpassCutoff (drivePostLowpassHz);
    distortion.setMixProportion (driveWetProportion);

    Vantor::Filters::startAsPassThrough (driveChain.get<midShelfIndex>());
    Vantor::Filters::startAsPassThrough (driveChain.get<trebleShelfIndex>());

    auto& outputTrim = driveChain.get<outputTrimIndex>();
    outputTrim.setRampDurationSeconds (Vantor::Filters::gainRampSeconds);
    outputTrim.setGainDecibels (outputTrimDb);
}

void AssaultProcessor::addParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                      AssaultParameters& parameters)
{
    using namespace Vantor::Params;

    auto& group = appendGroup (layout, "mainAssault", "Main - Assault");
    parameters.mixAssault = addTo<juce::AudioParameterFloat> (group, id ("mixAssault"), "Assault Mix",
                                                              juce::NormalisableRange<float> { 0.0f, maximumMixPercent },
                                                              0.0f);
}

void AssaultProcessor::updateParameters (const AssaultParameters& parameters, double sampleRate) noexcept
{
    mixProportion = juce::jlimit (0.0f, 1.0f, parameters.mixAssault->get() / maximumMixPercent);
    assaultMixer.setWetMixProportion (mixProportion);

    updateShelves (sampleRate);
}

void AssaultProcessor::updateShelves (double sampleRate) noexcept
{
    // Before the first preparation there is no rate to design for.
    if (! (sampleRate > 0.0))
        return;

    // Written into the existing shared coefficient sets: nothing is allocated.
    *driveChain.get<midShelfIndex>().state = ArrayCoefficients::makeLowShelf (
        sampleRate, Vantor::Filters::belowNyquist (midShelfHz, sampleRate), midShelfQ, Vantor::Params::decibelsToGain (midShelfDb));
    *driveChain.get<trebleShelfIndex>().state = ArrayCoefficients::makeHighShelf (
        sampleRate, Vantor::Filters::belowNyquist (trebleShelfHz, sampleRate), trebleShelfQ, Vantor::Params::decibelsToGain (trebleShelfDb));
}

void AssaultProcessor::prepare (const juce::dsp::ProcessSpec& spec)
{
    assaultMixer.prepare (spec);
    driveChain.prepare (spec);
    updateShelves (spec.sampleRate);
    reset();
}

void AssaultProcessor::reset() noexcept
{
    assaultMixer.reset();
    driveChain.reset();
}

void AssaultProcessor::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    if (context.isBypassed)
        return;

    auto& block = context.getOutputBlock();
    assaultMixer.pushDrySamples (block);
    driveChain.process (context);
    assaultMixer.mixWetSamples (block);
}
