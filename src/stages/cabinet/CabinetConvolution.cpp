#include "CabinetConvolution.h"

void CabinetConvolution::prepare (const juce::dsp::ProcessSpec& spec)
{
    fadeScratch.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);
    longestWarmUpSamples = juce::roundToInt (longestWarmUpSeconds * spec.sampleRate);
    fadeSamples = juce::jmax (1, juce::roundToInt (crossfadeSeconds * spec.sampleRate));
    warmUpSamplesLeft = fadeSamplesLeft = 0;
    fadingOut.reset();

    if (playing != nullptr
        && (playing->getProcessingRate() != spec.sampleRate || playing->getNumChannels() != (int) spec.numChannels))
        playing = playing->madeFor (spec.sampleRate, (int) spec.numChannels);
    reset();
}

void CabinetConvolution::reset() noexcept
{
    warmUpSamplesLeft = fadeSamplesLeft = 0;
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
    std::unique_ptr<PreparedResponse> letGo;

    if (fade && isCrossfading())
    {
        // A change during a change: the response heard most stays and fades
        // out; the other goes (one still warming up was never heard).
        const auto incomingHeardMost = warmUpSamplesLeft == 0 && fadeSamplesLeft * 2 < fadeSamples;
        letGo = incomingHeardMost ? std::move (fadingOut) : std::move (playing);
        if (incomingHeardMost)
            fadingOut = std::move (playing);
    }
    else
    {
        letGo = std::move (fadingOut);
        fadingOut = std::move (playing);
    }
    playing = std::move (next);

    const auto fades = fade && fadingOut != nullptr && playing != nullptr;
    warmUpSamplesLeft = fades ? juce::jmin (longestWarmUpSamples, playing->getSettleSamples()) : 0;
    fadeSamplesLeft = fades ? fadeSamples : 0;

    // Without a fade the one that played goes too; it is kept only when a
    // response already waits to be let go (the caller takes one at a time).
    if (! fades && letGo == nullptr)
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

    if (! isCrossfading())
    {
        convolve (*playing, block);
        return;
    }

    const auto channels = juce::jmin (block.getNumChannels(), (size_t) fadeScratch.getNumChannels());
    const auto length = juce::jmin (block.getNumSamples(), (size_t) fadeScratch.getNumSamples());
    auto other = juce::dsp::AudioBlock<float> (fadeScratch).getSubsetChannelBlock (0, channels).getSubBlock (0, length);
    other.copyFrom (block);

    if (warmUpSamplesLeft > 0)
    {
        // The new response hears the input while the old one is heard.
        convolve (*playing, other);
        convolve (*fadingOut, block);
        warmUpSamplesLeft = juce::jmax (0, warmUpSamplesLeft - (int) length);
        return;
    }

    convolve (*fadingOut, other);
    convolve (*playing, block);

    // A straight line: never louder than the louder of the two at any
    // sample. Two different cabinets partly cancel half-way (a dip of a few
    // dB for 50 ms), which is heard as a change of cabinet, not as a gap.
    const auto step = 1.0f / (float) fadeSamples;
    const auto firstShare = 1.0f - (float) fadeSamplesLeft * step;
    for (size_t channel = 0; channel < channels; ++channel)
    {
        auto* next = block.getChannelPointer (channel);
        const auto* previous = other.getChannelPointer (channel);
        for (size_t i = 0; i < length; ++i)
        {
            const auto share = juce::jmin (1.0f, firstShare + (float) i * step);
            next[i] = share * next[i] + (1.0f - share) * previous[i];
        }
    }

    fadeSamplesLeft = juce::jmax (0, fadeSamplesLeft - (int) length);
}
