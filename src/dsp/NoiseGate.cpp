#include "NoiseGate.h"

namespace Vantor
{
namespace
{
// A threshold this low means "no threshold": the gate never attenuates a
// signal, and silence stays silence instead of 0 * infinity.
constexpr float noThresholdDb = -200.0f;

// The editor polls the flag while the audio thread writes it.
static_assert (std::atomic<bool>::is_always_lock_free);
} // namespace

template <typename SampleType>
NoiseGate<SampleType>::NoiseGate()
{
    update();
    rmsFilter.setLevelCalculationType (juce::dsp::BallisticsFilterLevelCalculationType::RMS);
    rmsFilter.setAttackTime (rmsAttackMs);
    rmsFilter.setReleaseTime (rmsReleaseMs);
}

template <typename SampleType>
void NoiseGate<SampleType>::setThreshold (SampleType newThresholdDb) noexcept
{
    thresholdDb = newThresholdDb;
    update();
}

template <typename SampleType>
void NoiseGate<SampleType>::setRatio (SampleType newRatio) noexcept
{
    ratio = newRatio;
    update();
}

template <typename SampleType>
void NoiseGate<SampleType>::setAttack (SampleType newAttackMs) noexcept
{
    attackMs = newAttackMs;
    update();
}

template <typename SampleType>
void NoiseGate<SampleType>::setRelease (SampleType newReleaseMs) noexcept
{
    releaseMs = newReleaseMs;
    update();
}

template <typename SampleType>
void NoiseGate<SampleType>::update() noexcept
{
    threshold = thresholdDb > static_cast<SampleType> (noThresholdDb)
                    ? std::pow (static_cast<SampleType> (10), thresholdDb / static_cast<SampleType> (20))
                    : SampleType();
    thresholdInverse = threshold > SampleType() ? static_cast<SampleType> (1) / threshold : SampleType();

    // A ratio below 1 would turn the expander into a booster of silence
    // (0 to a negative power); it is held at "no expansion" instead.
    currentRatio = juce::jmax (static_cast<SampleType> (1), ratio);

    envelopeFilter.setAttackTime (juce::jmax (SampleType(), attackMs));
    envelopeFilter.setReleaseTime (juce::jmax (SampleType(), releaseMs));
}

template <typename SampleType>
void NoiseGate<SampleType>::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    preparedChannels = spec.numChannels;
    rmsFilter.prepare (spec);
    envelopeFilter.prepare (spec);
    update();
    reset();
}

template <typename SampleType>
void NoiseGate<SampleType>::reset() noexcept
{
    rmsFilter.reset();
    envelopeFilter.reset();
}

template <typename SampleType>
SampleType NoiseGate<SampleType>::step (int channel, SampleType input, bool& isClosed) noexcept
{
    auto envelope = rmsFilter.processSample (channel, input);
    envelope = envelopeFilter.processSample (channel, envelope);

    isClosed = ! (envelope > threshold);
    if (! isClosed)
        return input;

    return input * std::pow (envelope * thresholdInverse, currentRatio - static_cast<SampleType> (1));
}

template <typename SampleType>
void NoiseGate<SampleType>::process (const juce::dsp::ProcessContextReplacing<SampleType>& context) noexcept
{
    if (context.isBypassed)
        return;

    auto& block = context.getOutputBlock();
    // Channels the detectors were not prepared for pass untouched.
    const auto numChannels = juce::jmin (block.getNumChannels(), preparedChannels);
    const auto numSamples = block.getNumSamples();

    bool isClosed = closed.load (std::memory_order_relaxed);

    for (size_t channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = block.getChannelPointer (channel);

        for (size_t i = 0; i < numSamples; ++i)
            samples[i] = step ((int) channel, samples[i], isClosed);
    }

    closed.store (isClosed, std::memory_order_relaxed);
}

template class NoiseGate<float>;
} // namespace Vantor
