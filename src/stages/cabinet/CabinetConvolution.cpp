#include "CabinetConvolution.h"

void CabinetConvolution::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;
    fadeScratch.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);
    fadeSamples = juce::jmax (1, juce::roundToInt (crossfadeSeconds * spec.sampleRate));
    fadeSamplesLeft = 0;
    fadingOut.reset();

    if (playing != nullptr
        && (playing->getProcessingRate() != spec.sampleRate || playing->getNumChannels() != (int) spec.numChannels))
        playing = playing->madeFor (spec.sampleRate, (int) spec.numChannels);
    reset();
}

void CabinetConvolution::reset() noexcept
{
    fadeSamplesLeft = 0;
    if (playing != nullptr)
        playing->reset();
}

void CabinetConvolution::settle() noexcept
{
    fadingOut.reset();
    reset();
}

std::unique_ptr<PreparedResponse> CabinetConvolution::play (std::unique_ptr<PreparedResponse> next, bool fade) noexcept
{
    // A fade still under way is cut short: the response fading out goes, the
    // one fading in becomes the one that fades out.
    auto letGo = std::move (fadingOut);
    fadingOut = std::move (playing);
    playing = std::move (next);

    fadeSamplesLeft = fade && fadingOut != nullptr && playing != nullptr ? fadeSamples : 0;
    if (fadeSamplesLeft == 0 && letGo == nullptr)
        letGo = std::move (fadingOut);
    return letGo;
}

void CabinetConvolution::convolve (PreparedResponse& response, const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto channels = juce::jmin ((int) block.getNumChannels(), response.getNumChannels());
    for (int channel = 0; channel < channels; ++channel)
    {
        auto* samples = block.getChannelPointer ((size_t) channel);
        response.channel (channel).process (samples, samples, (int) block.getNumSamples());
    }
}

void CabinetConvolution::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    const auto& block = context.getOutputBlock();
    if (playing == nullptr)
        return;

    if (fadeSamplesLeft == 0)
    {
        convolve (*playing, block);
        return;
    }

    const auto channels = juce::jmin (block.getNumChannels(), (size_t) fadeScratch.getNumChannels());
    const auto length = juce::jmin (block.getNumSamples(), (size_t) fadeScratch.getNumSamples());
    auto old = juce::dsp::AudioBlock<float> (fadeScratch).getSubsetChannelBlock (0, channels).getSubBlock (0, length);
    old.copyFrom (block);
    convolve (*fadingOut, old);
    convolve (*playing, block);

    // A straight line: the two responses of one cabinet slot are played on
    // the same input, so their outputs are alike and sum to a steady level.
    const auto step = 1.0f / (float) fadeSamples;
    for (size_t channel = 0; channel < channels; ++channel)
    {
        auto* next = block.getChannelPointer (channel);
        const auto* previous = old.getChannelPointer (channel);
        auto nextGain = 1.0f - (float) fadeSamplesLeft * step;
        for (size_t i = 0; i < length; ++i)
        {
            const auto gain = juce::jmin (1.0f, nextGain);
            next[i] = gain * next[i] + (1.0f - gain) * previous[i];
            nextGain += step;
        }
    }

    fadeSamplesLeft = juce::jmax (0, fadeSamplesLeft - (int) length);
}
