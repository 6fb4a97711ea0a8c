#include "AssaultProcessor.h"
#include "core/ParameterHelpers.h"

#include <cmath>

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

void AssaultProcessor::update (const AssaultParameters& parameters, const Vantor::StageContext& context) noexcept
{
    const auto newMixProportion = juce::jlimit (0.0f, 1.0f, parameters.mixAssault->get() / maximumMixPercent);
    if (newMixProportion != mixProportion)
        samplesSinceMixChange = 0; // the mixer starts a new glide
    mixProportion = newMixProportion;
    assaultMixer.setWetMixProportion (mixProportion);

    updateShelves (context.sampleRate);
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
    glideSamples = (int) std::floor (mixerGlideSeconds * spec.sampleRate);
    assaultMixer.prepare (spec);
    driveChain.prepare (spec);
    updateShelves (spec.sampleRate);
    reset();
}

void AssaultProcessor::reset() noexcept
{
    assaultMixer.reset();
    driveChain.reset();
    samplesSinceMixChange = glideSamples; // a reset mixer stands at its blend
}

void AssaultProcessor::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    if (context.isBypassed)
        return;

    auto& block = context.getOutputBlock();

    // A dry blend adds exactly nothing of the drive path (the mixer scales it
    // by 0 and the dry signal by 1), so once the glide to dry is over the
    // drive chain rests and the block passes as it is. Turned up again, the
    // chain continues from where it stopped; its filters forget that within
    // milliseconds, while the blend is still gliding in from nothing.
    if (mixProportion == 0.0f && samplesSinceMixChange >= glideSamples)
        return;
    samplesSinceMixChange = juce::jmin (glideSamples, samplesSinceMixChange + (int) block.getNumSamples());

    assaultMixer.pushDrySamples (block);
    driveChain.process (context);
    assaultMixer.mixWetSamples (block);
}
