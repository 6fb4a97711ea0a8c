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

// Below this step between two inputs the difference quotient of the
// antiderivative loses its precision; the curve at the midpoint is the same
// mean to second order.
constexpr double smallestQuotientStep = 1.0e-5;
constexpr double logOfTwo = 0.69314718055994530942;

// log (cosh (x)), the antiderivative of tanh, written so that it neither
// overflows nor loses precision for large |x|.
double logCosh (double x)
{
    const auto magnitude = std::abs (x);
    return magnitude + std::log1p (std::exp (-2.0 * magnitude)) - logOfTwo;
}
} // namespace

DistortionStage::DistortionStage()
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
    shaperStates.assign (numChannels, AntiderivativeState {});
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

    std::fill (shaperStates.begin(), shaperStates.end(), AntiderivativeState {});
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

void DistortionStage::shape (juce::dsp::AudioBlock<float> oversampledBlock) noexcept
{
    if (shaperType != tangentShaper && shaperType != rationalShaper)
        return;

    const auto channels = juce::jmin (oversampledBlock.getNumChannels(), shaperStates.size());
    for (size_t channel = 0; channel < channels; ++channel)
    {
        auto* samples = oversampledBlock.getChannelPointer (channel);
        auto state = shaperStates[channel];
        for (size_t i = 0; i < oversampledBlock.getNumSamples(); ++i)
        {
            const auto input = (double) samples[i];
            const auto antiderivative = logCosh (input);
            const auto step = input - state.input;
            const auto mean = std::abs (step) > smallestQuotientStep
                                  ? (antiderivative - state.antiderivative) / step
                                  : std::tanh (0.5 * (input + state.input));
            // Rounding in the quotient may overshoot the curve's bound by an ulp.
            samples[i] = shaperOutputScale * (float) juce::jlimit (-1.0, 1.0, mean);
            state = { input, antiderivative };
        }
        shaperStates[channel] = state;
    }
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
