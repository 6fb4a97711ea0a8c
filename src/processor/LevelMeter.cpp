#include "LevelMeter.h"

namespace Vantor
{
void MeterSmoother::reset (int rampLengthSamples, float valueDb) noexcept
{
    rampLength = juce::jmax (0, rampLengthSamples);
    target = valueDb;
    step = 0.0f;
    countdown = 0;
    current.store (valueDb, std::memory_order_relaxed);
}

void MeterSmoother::advance (int numSamples) noexcept
{
    if (countdown <= 0 || numSamples <= 0)
        return;

    if (numSamples >= countdown)
    {
        countdown = 0;
        current.store (target, std::memory_order_relaxed);
        return;
    }

    countdown -= numSamples;
    current.store (getCurrentValue() + step * (float) numSamples, std::memory_order_relaxed);
}

void MeterSmoother::push (float measuredDb) noexcept
{
    const auto now = getCurrentValue();

    if (measuredDb < now)
    {
        // A repeated reading lets the running ramp finish; a new lower one
        // restarts it from where the value stands.
        if (measuredDb == target)
            return;

        target = measuredDb;

        if (rampLength <= 0)
        {
            countdown = 0;
            current.store (measuredDb, std::memory_order_relaxed);
            return;
        }

        countdown = rampLength;
        step = (measuredDb - now) / (float) rampLength;
        return;
    }

    target = measuredDb;
    countdown = 0;
    current.store (measuredDb, std::memory_order_relaxed);
}

float AudioLevelValueProvider::toDecibels (float linear) noexcept
{
    return linear > 0.0f ? juce::jmax (20.0f * std::log10 (linear), silenceDb) : silenceDb;
}

float AudioLevelValueProvider::rmsLevel (const juce::AudioBuffer<float>& buffer, int channel, int numSamples) noexcept
{
    if (numSamples < 1 || channel >= buffer.getNumChannels())
        return 0.0f;

    const auto* samples = buffer.getReadPointer (channel);
    double sum = 0.0;

    for (int i = 0; i < numSamples; ++i)
        sum += (double) samples[i] * (double) samples[i];

    return (float) std::sqrt (sum / numSamples);
}

float AudioLevelValueProvider::peakLevel (const juce::AudioBuffer<float>& buffer, int channel, int numSamples) noexcept
{
    if (numSamples < 1 || channel >= buffer.getNumChannels())
        return 0.0f;

    const auto range = juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (channel), numSamples);
    return juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd()));
}

void AudioLevelValueProvider::countClip (std::atomic<std::uint32_t>& clips, const juce::AudioBuffer<float>& buffer,
                                         int numSamples) noexcept
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        if (peakLevel (buffer, channel, numSamples) > 1.0f)
        {
            clips.fetch_add (1, std::memory_order_relaxed);
            return;
        }
    }
}

void AudioLevelValueProvider::prepareMeters (double sampleRate) noexcept
{
    const auto rampLength = (int) std::floor (fallTimeSeconds * sampleRate);

    for (auto* meter : { &inputLeft, &inputRight, &outputLeft, &outputRight, &inputPeak, &outputPeak })
        meter->reset (rampLength, silenceDb);
}

void AudioLevelValueProvider::advanceMeters (int numSamples) noexcept
{
    for (auto* meter : { &inputLeft, &inputRight, &outputLeft, &outputRight, &inputPeak, &outputPeak })
        meter->advance (numSamples);
}
} // namespace Vantor
