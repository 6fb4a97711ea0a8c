#include "Loudness.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace Vantor::Cli
{
namespace
{
constexpr int stepsPerBlock = 4; // 400 ms blocks, 100 ms apart
constexpr double absoluteGateLufs = -70.0;
constexpr double relativeGateLu = 10.0;

double toLufs (double meanSquare)
{
    return -0.691 + 10.0 * std::log10 (meanSquare);
}
} // namespace

LoudnessMeter::LoudnessMeter (double sampleRate, int numChannels)
    : filters ((size_t) juce::jmax (1, numChannels)),
      stepLength (juce::jmax (1, (int) std::lround (sampleRate * 0.1)))
{
    // The K-weighting pre-filter (a high shelf) and RLB high-pass of the
    // recommendation, redesigned for the file's rate from their analogue
    // prototypes.
    const auto pi = juce::MathConstants<double>::pi;
    ChannelFilter design;
    {
        const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        const auto k = std::tan (pi * f0 / sampleRate);
        const auto vh = std::pow (10.0, gainDb / 20.0);
        const auto vb = std::pow (vh, 0.4996667741545416);
        const auto a0 = 1.0 + k / q + k * k;
        design.shelf.b0 = (vh + vb * k / q + k * k) / a0;
        design.shelf.b1 = 2.0 * (k * k - vh) / a0;
        design.shelf.b2 = (vh - vb * k / q + k * k) / a0;
        design.shelf.a1 = 2.0 * (k * k - 1.0) / a0;
        design.shelf.a2 = (1.0 - k / q + k * k) / a0;
    }
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const auto k = std::tan (pi * f0 / sampleRate);
        const auto a0 = 1.0 + k / q + k * k;
        design.highpass.b0 = 1.0;
        design.highpass.b1 = -2.0;
        design.highpass.b2 = 1.0;
        design.highpass.a1 = 2.0 * (k * k - 1.0) / a0;
        design.highpass.a2 = (1.0 - k / q + k * k) / a0;
    }
    for (auto& filter : filters)
        filter = design;
}

void LoudnessMeter::add (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    const auto channels = juce::jmin ((int) filters.size(), buffer.getNumChannels());

    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        for (int channel = 0; channel < channels; ++channel)
        {
            auto& filter = filters[(size_t) channel];
            const auto weighted = filter.highpass.process (filter.shelf.process (buffer.getSample (channel, i)));
            currentStepEnergy += weighted * weighted;
        }

        if (++samplesInStep == stepLength)
        {
            stepEnergy.push_back (currentStepEnergy);
            currentStepEnergy = 0.0;
            samplesInStep = 0;

            if (stepEnergy.size() >= (size_t) stepsPerBlock)
            {
                const auto last = stepEnergy.end();
                blockPowers.push_back (std::accumulate (last - stepsPerBlock, last, 0.0) / (stepsPerBlock * stepLength));
            }
        }
    }
}

double LoudnessMeter::getIntegratedLoudness() const
{
    const auto gatedMean = [this] (double gateLufs)
    {
        double sum = 0.0;
        int count = 0;
        for (const auto power : blockPowers)
            if (power > 0.0 && toLufs (power) > gateLufs)
            {
                sum += power;
                ++count;
            }
        return count > 0 ? sum / count : 0.0;
    };

    const auto aboveAbsolute = gatedMean (absoluteGateLufs);
    if (aboveAbsolute <= 0.0)
        return -std::numeric_limits<double>::infinity();

    const auto aboveRelative = gatedMean (juce::jmax (absoluteGateLufs, toLufs (aboveAbsolute) - relativeGateLu));
    return aboveRelative > 0.0 ? toLufs (aboveRelative) : -std::numeric_limits<double>::infinity();
}
} // namespace Vantor::Cli
