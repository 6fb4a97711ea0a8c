#include "TunerTap.h"

TunerTap::TunerTap()
{
    outputGain.reset (44100.0, muteRampSeconds);
}

void TunerTap::prepare (double newSampleRate)
{
    sampleRate.store (newSampleRate);
    outputGain.reset (newSampleRate, muteRampSeconds);
    reset();
}

void TunerTap::reset() noexcept
{
    outputGain.setCurrentAndTargetValue (muted.load() ? 0.0f : 1.0f);
}

void TunerTap::capture (const float* samples, int numSamples) noexcept
{
    // With no editor reading, the FIFO fills and the rest is dropped.
    if (numSamples > 0)
        input.push (samples, (size_t) numSamples);
}

void TunerTap::applyMute (juce::dsp::AudioBlock<float> block) noexcept
{
    outputGain.setTargetValue (muted.load() ? 0.0f : 1.0f);

    if (! outputGain.isSmoothing())
    {
        if (outputGain.getTargetValue() == 0.0f)
            block.clear();
        return;
    }

    const auto numChannels = block.getNumChannels();
    for (size_t i = 0; i < block.getNumSamples(); ++i)
    {
        const auto gain = outputGain.getNextValue();
        for (size_t channel = 0; channel < numChannels; ++channel)
            block.getChannelPointer (channel)[i] *= gain;
    }
}

void TunerTap::setReferencePitch (float hz) noexcept
{
    if (! std::isfinite (hz))
        return;

    const auto clamped = juce::jlimit (lowestReferenceHz, highestReferenceHz, hz);
    referenceHz.store (std::round (clamped / referenceStepHz) * referenceStepHz);
}
