#include "OversampledLadder.h"

void OversampledLadder::prepare (const juce::dsp::ProcessSpec& spec)
{
    const auto channels = juce::jmax ((size_t) 1, (size_t) spec.numChannels);
    if (oversampler == nullptr || channels != oversamplerChannels)
    {
        oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
            channels, factorPowerOfTwo, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
        oversamplerChannels = channels;
    }
    oversampler->initProcessing (spec.maximumBlockSize);

    const auto factor = oversampler->getOversamplingFactor();
    ladder.prepare ({ spec.sampleRate * (double) factor, (juce::uint32) (spec.maximumBlockSize * factor),
                      (juce::uint32) channels });
}

void OversampledLadder::reset() noexcept
{
    if (oversampler != nullptr)
        oversampler->reset();
    ladder.reset();
}

void OversampledLadder::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    if (context.isBypassed || oversampler == nullptr || block.getNumChannels() != oversamplerChannels
        || block.getNumSamples() == 0)
        return;

    auto oversampled = oversampler->processSamplesUp (block);
    ladder.process (juce::dsp::ProcessContextReplacing<float> (oversampled));
    oversampler->processSamplesDown (block);
}
