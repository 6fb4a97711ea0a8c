#include "PreparedResponse.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float trimThresholdDb = -80.0f;
// The loudest channel's energy is brought to this value squared: a response
// plays at about the same level whatever its length and gain.
constexpr float normalisedRms = 0.125f;
constexpr float silentEnergy = 1e-8f;
constexpr double settledEnergyShare = 0.999;

int settleSamplesOf (const juce::AudioBuffer<float>& response)
{
    auto settle = 0;
    for (int channel = 0; channel < response.getNumChannels(); ++channel)
    {
        const auto* samples = response.getReadPointer (channel);
        auto total = 0.0;
        for (int i = 0; i < response.getNumSamples(); ++i)
            total += (double) samples[i] * samples[i];
        auto sum = 0.0;
        auto i = 0;
        while (i < response.getNumSamples() && sum < settledEnergyShare * total)
        {
            sum += (double) samples[i] * samples[i];
            ++i;
        }
        settle = std::max (settle, i);
    }
    return settle;
}

// At most two channels; nothing at all becomes a single unit impulse.
juce::AudioBuffer<float> usableChannels (const juce::AudioBuffer<float>& response)
{
    const auto channels = juce::jmin (response.getNumChannels(), 2);
    if (channels == 0 || response.getNumSamples() == 0)
    {
        juce::AudioBuffer<float> unit (1, 1);
        unit.setSample (0, 0, 1.0f);
        return unit;
    }

    juce::AudioBuffer<float> result (channels, response.getNumSamples());
    for (int channel = 0; channel < channels; ++channel)
        result.copyFrom (channel, 0, response, channel, 0, response.getNumSamples());
    return result;
}
} // namespace

juce::AudioBuffer<float> PreparedResponse::trimmed (const juce::AudioBuffer<float>& response)
{
    const auto threshold = juce::Decibels::decibelsToGain (trimThresholdDb);
    const auto length = response.getNumSamples();
    const auto channels = response.getNumChannels();

    // The first and the last sample any channel has above the threshold.
    auto first = length, last = -1;
    for (int channel = 0; channel < channels; ++channel)
    {
        const auto* samples = response.getReadPointer (channel);
        for (int i = 0; i < length; ++i)
            if (std::abs (samples[i]) >= threshold)
            {
                first = std::min (first, i);
                last = std::max (last, i);
            }
    }

    if (last < 0)
    {
        juce::AudioBuffer<float> silence (juce::jmax (1, channels), 1);
        silence.clear();
        return silence;
    }

    juce::AudioBuffer<float> result (channels, last - first + 1);
    for (int channel = 0; channel < channels; ++channel)
        result.copyFrom (channel, 0, response, channel, first, result.getNumSamples());
    return result;
}

juce::AudioBuffer<float> PreparedResponse::converted (const juce::AudioBuffer<float>& response, double fromRate, double toRate)
{
    if (fromRate == toRate || ! (fromRate > 0.0) || ! (toRate > 0.0))
        return response;

    const auto ratio = fromRate / toRate;
    auto original = response;
    juce::MemoryAudioSource memory (original, false);
    juce::ResamplingAudioSource resampler (&memory, false, response.getNumChannels());

    const auto length = juce::roundToInt (juce::jmax (1.0, response.getNumSamples() / ratio));
    resampler.setResamplingRatio (ratio);
    resampler.prepareToPlay (length, fromRate);

    juce::AudioBuffer<float> result (response.getNumChannels(), length);
    resampler.getNextAudioBlock ({ &result, 0, length });
    return result;
}

void PreparedResponse::normalise (juce::AudioBuffer<float>& response)
{
    auto loudestEnergy = 0.0f;
    for (int channel = 0; channel < response.getNumChannels(); ++channel)
    {
        auto energy = 0.0f;
        const auto* samples = response.getReadPointer (channel);
        for (int i = 0; i < response.getNumSamples(); ++i)
            energy += samples[i] * samples[i];
        loudestEnergy = std::max (loudestEnergy, energy);
    }

    if (loudestEnergy >= silentEnergy)
        response.applyGain (normalisedRms / std::sqrt (loudestEnergy));
}

std::unique_ptr<PreparedResponse> PreparedResponse::make (const juce::AudioBuffer<float>& response, double responseRate,
                                                          double processingRate, int channels)
{
    return std::unique_ptr<PreparedResponse> (
        new PreparedResponse (trimmed (usableChannels (response)), responseRate, processingRate, channels));
}

std::unique_ptr<PreparedResponse> PreparedResponse::madeFor (double newProcessingRate, int newChannels) const
{
    return std::unique_ptr<PreparedResponse> (new PreparedResponse (source, sourceRate, newProcessingRate, newChannels));
}

PreparedResponse::PreparedResponse (juce::AudioBuffer<float> trimmedResponse, double responseRate, double processingRateToUse,
                                    int channels)
    : source (std::move (trimmedResponse)), sourceRate (responseRate), processingRate (processingRateToUse)
{
    auto playing = converted (source, sourceRate, processingRate);
    normalise (playing);
    settleSamples = settleSamplesOf (playing);

    for (int channel = 0; channel < juce::jmax (1, channels); ++channel)
    {
        const auto* samples = playing.getReadPointer (juce::jmin (channel, playing.getNumChannels() - 1));
        convolvers.push_back (std::make_unique<Vantor::PartitionedConvolver> (samples, playing.getNumSamples()));
    }
}

void PreparedResponse::reset() noexcept
{
    for (auto& convolver : convolvers)
        convolver->reset();
}
