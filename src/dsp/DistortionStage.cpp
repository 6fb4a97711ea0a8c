#include "DistortionStage.h"

namespace
{
// First-order TPT filters are only defined below half the sample rate.
constexpr float minimumCutoffHz = 1.0f;

struct OversamplerSetting
{
    size_t factorPowerOfTwo;
    bool integerLatency;
};

constexpr std::array<OversamplerSetting, DistortionStage::numOversamplers> oversamplerSettings { {
    { 1, false },
    { 2, false },
    { 3, false },
    { 1, true },
    { 2, true },
    { 3, true },
} };

float tangent (float x) { return std::tanh (x); }
float rationalTangent (float x) { return juce::dsp::FastMathApproximations::tanh (x); }
float hardClip (float x) { return juce::jlimit (-1.0f, 1.0f, x); }
} // namespace

DistortionStage::DistortionStage()
    : shapers { { Shaper { tangent }, Shaper { rationalTangent }, Shaper { hardClip } } }
{
    // Every oversampler exists from the start, so switching between them on
    // the audio thread never creates anything.
    createOversamplers (defaultOversamplerChannels);

    postLowpass.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
    preHighpass.setType (juce::dsp::FirstOrderTPTFilterType::highpass);
    driveGain.setRampDurationSeconds (Vantor::Filters::gainRampSeconds);
    compensationGain.setRampDurationSeconds (Vantor::Filters::gainRampSeconds);
    distortionMix.setMixingRule (juce::dsp::DryWetMixingRule::linear);
}

DistortionStage::~DistortionStage() = default;

void DistortionStage::createOversamplers (size_t numChannels)
{
    for (size_t index = 0; index < oversamplers.size(); ++index)
    {
        const auto& setting = oversamplerSettings[index];
        oversamplers[index] = std::make_unique<juce::dsp::Oversampling<float>> (
            numChannels, setting.factorPowerOfTwo,
            juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, setting.integerLatency);
    }
    oversamplerChannels = numChannels;
}

void DistortionStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;

    const auto channelsNeeded = juce::jmax ((size_t) 1, (size_t) spec.numChannels);
    if (channelsNeeded != oversamplerChannels)
        createOversamplers (channelsNeeded);

    for (auto& oversampler : oversamplers)
        oversampler->initProcessing (spec.maximumBlockSize);

    postLowpass.prepare (spec);
    preHighpass.prepare (spec);
    applyCutoffs();
    driveGain.prepare (spec);
    compensationGain.prepare (spec);
    distortionMix.prepare (spec);
}

void DistortionStage::reset() noexcept
{
    for (auto& oversampler : oversamplers)
        oversampler->reset();

    postLowpass.reset();
    preHighpass.reset();
    driveGain.reset();
    compensationGain.reset();
    distortionMix.reset();
}

void DistortionStage::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    if (context.isBypassed)
        return;

    // A block shaped unlike what was prepared passes untouched rather than
    // reaching oversampler state sized for other channels.
    auto& block = context.getOutputBlock();
    if (block.getNumChannels() != oversamplerChannels || block.getNumSamples() == 0)
        return;

    auto& oversampler = *oversamplers[(size_t) oversamplerIndex];

    distortionMix.setWetLatency (juce::jmin (oversampler.getLatencyInSamples(), (float) maximumDryDelaySamples));
    distortionMix.pushDrySamples (block);

    driveGain.process (context);
    preHighpass.process (context);

    shape (oversampler.processSamplesUp (block));
    oversampler.processSamplesDown (block);

    postLowpass.process (context);
    compensationGain.process (context);

    distortionMix.mixWetSamples (block);
}

void DistortionStage::shape (juce::dsp::AudioBlock<float> oversampledBlock) const noexcept
{
    const juce::dsp::ProcessContextReplacing<float> context (oversampledBlock);

    switch (shaperType)
    {
        case tangentShaper:
            shapers[0].process (context);
            break;

        case rationalShaper:
            // The rational curve leaves [-1, 1] for large inputs, hence the clip.
            shapers[1].process (context);
            shapers[2].process (context);
            break;

        default:
            return;
    }

    oversampledBlock.multiplyBy (shaperOutputScale);
}

void DistortionStage::setOversamplerIndex (int index) noexcept
{
    oversamplerIndex = juce::jlimit (0, numOversamplers - 1, index);
}

void DistortionStage::setPostLowpassCutoff (float frequencyHz) noexcept
{
    postLowpassCutoffHz = frequencyHz;
    postLowpass.setCutoffFrequency (limitCutoff (frequencyHz));
}

void DistortionStage::setPreHighpassCutoff (float frequencyHz) noexcept
{
    preHighpassCutoffHz = frequencyHz;
    preHighpass.setCutoffFrequency (limitCutoff (frequencyHz));
}

void DistortionStage::applyCutoffs() noexcept
{
    postLowpass.setCutoffFrequency (limitCutoff (postLowpassCutoffHz));
    preHighpass.setCutoffFrequency (limitCutoff (preHighpassCutoffHz));
}

float DistortionStage::limitCutoff (float frequencyHz) const noexcept
{
    const auto maximum = (float) (sampleRate * Vantor::Filters::maximumCutoffFractionOfRate);
    if (! (frequencyHz >= minimumCutoffHz)) // also catches NaN
        return minimumCutoffHz;
    return juce::jmin (frequencyHz, maximum);
}

void DistortionStage::setDriveGainDecibels (float decibels) noexcept
{
    driveGain.setGainDecibels (decibels);
}

void DistortionStage::setCompensationGainDecibels (float decibels) noexcept
{
    compensationGain.setGainDecibels (decibels);
}

void DistortionStage::setMixProportion (float wetProportion) noexcept
{
    distortionMix.setWetMixProportion (juce::jlimit (0.0f, 1.0f, std::isnan (wetProportion) ? 0.0f : wetProportion));
}

float DistortionStage::getOversamplerLatency (int index) const noexcept
{
    return oversamplers[(size_t) juce::jlimit (0, numOversamplers - 1, index)]->getLatencyInSamples();
}
