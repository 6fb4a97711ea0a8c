#include "PitchDetector.h"

#include <algorithm>
#include <cmath>

namespace Vantor
{
namespace
{
constexpr double pi = 3.14159265358979323846;
} // namespace

void PitchDetector::prepare (double inputSampleRate)
{
    if (! (inputSampleRate > 0.0))
        inputSampleRate = 44100.0;

    decimationFactor = std::max (1, (int) std::floor (inputSampleRate / minimumAnalysisRateHz));
    analysisRate = inputSampleRate / decimationFactor;

    // An eighth-order Butterworth low-pass in four cookbook sections: each
    // section's Q places its pole pair on the Butterworth circle.
    const auto cutoff = antiAliasCutoffFractionOfAnalysisRate * analysisRate;
    const auto w0 = 2.0 * pi * cutoff / inputSampleRate;
    for (int section = 0; section < numLowPassSections; ++section)
    {
        const auto q = 1.0 / (2.0 * std::cos (pi * (2 * section + 1) / (4.0 * numLowPassSections)));
        const auto alpha = std::sin (w0) / (2.0 * q);
        const auto a0 = 1.0 + alpha;
        auto& biquad = lowPass[(size_t) section];
        biquad.b0 = (float) ((1.0 - std::cos (w0)) * 0.5 / a0);
        biquad.b1 = (float) ((1.0 - std::cos (w0)) / a0);
        biquad.b2 = biquad.b0;
        biquad.a1 = (float) (-2.0 * std::cos (w0) / a0);
        biquad.a2 = (float) ((1.0 - alpha) / a0);
    }

    shortLength = (int) std::ceil (shortWindowSeconds * analysisRate);
    const auto longestLength = std::max (shortLength, (int) std::ceil (longestWindowSeconds * analysisRate));
    // The longest period must still overlap itself by most of a period.
    maximumLag = std::min ((int) std::ceil (analysisRate / lowestFrequencyHz) + 2, shortLength - shortLength / 3);
    minimumLag = std::max (2, (int) std::floor (analysisRate / highestFrequencyHz));

    history.assign ((size_t) longestLength, 0.0f);
    window.assign ((size_t) longestLength, 0.0f);
    centred.assign ((size_t) longestLength, 0.0f);
    squareSums.assign ((size_t) longestLength + 1, 0.0);
    nsdf.assign ((size_t) maximumLag + 1, 0.0f);
    reset();
}

void PitchDetector::reset() noexcept
{
    for (auto& biquad : lowPass)
        biquad.s1 = biquad.s2 = 0.0f;
    decimationPhase = 0;
    std::fill (history.begin(), history.end(), 0.0f);
    historyWrite = 0;
    samplesSinceAnalysis = 0;
    lastFrequency = 0.0f;
    steadySamples = 0;
}

void PitchDetector::push (const float* samples, int numSamples) noexcept
{
    if (history.empty())
        return;

    const auto historyLength = (int) history.size();
    for (int i = 0; i < numSamples; ++i)
    {
        // One bad sample would stay in the filters for good.
        auto filtered = std::isfinite (samples[i]) ? samples[i] : 0.0f;
        for (auto& biquad : lowPass)
            filtered = biquad.process (filtered);

        if (++decimationPhase < decimationFactor)
            continue;
        decimationPhase = 0;

        history[(size_t) historyWrite] = filtered;
        historyWrite = (historyWrite + 1) % historyLength;
        ++samplesSinceAnalysis;
    }

    // Silence would leave the filters working on denormals.
    constexpr float negligible = 1.0e-15f;
    for (auto& biquad : lowPass)
    {
        if (std::abs (biquad.s1) < negligible)
            biquad.s1 = 0.0f;
        if (std::abs (biquad.s2) < negligible)
            biquad.s2 = 0.0f;
    }
}

namespace
{
// Eight running sums in single precision: the compiler packs them into
// vector registers, and over a few thousand products the rounding stays far
// below what moves a peak.
double dotProduct (const float* a, const float* b, int length) noexcept
{
    constexpr int lanes = 8;
    float sums[lanes] = {};
    int i = 0;
    for (; i + lanes <= length; i += lanes)
        for (int lane = 0; lane < lanes; ++lane)
            sums[lane] += a[i + lane] * b[i + lane];

    double total = 0.0;
    for (; i < length; ++i)
        total += (double) a[i] * b[i];
    for (auto sum : sums)
        total += sum;
    return total;
}
} // namespace

PitchEstimate PitchDetector::analyse() noexcept
{
    if (history.empty())
        return {};

    const auto elapsed = samplesSinceAnalysis;
    samplesSinceAnalysis = 0;
    const auto forget = [this]
    {
        lastFrequency = 0.0f;
        steadySamples = 0;
        return PitchEstimate {};
    };

    // Oldest first.
    const auto length = history.size();
    const auto split = (size_t) historyWrite;
    std::copy (history.begin() + (std::ptrdiff_t) split, history.end(), window.begin());
    std::copy (history.begin(), history.begin() + (std::ptrdiff_t) split, window.begin() + (std::ptrdiff_t) (length - split));

    const auto* shortWindow = centredWindow (shortLength);
    if (std::sqrt (squareSums[(size_t) shortLength] / shortLength) < minimumLevelRms)
        return forget();

    computeNormalisedSquareDifference (shortWindow, shortLength);

    float clarity = 0.0f;
    const auto coarsePeriod = findCoarsePeriod (&clarity);
    if (coarsePeriod <= 0.0f || clarity < minimumClarity)
        return forget();

    // A held note lets the measurement reach back to where it was first
    // found, which leaves its attack out.
    const auto coarseFrequency = (float) (analysisRate / coarsePeriod);
    const auto isSameNote = lastFrequency > 0.0f
                            && std::abs (1200.0f * std::log2 (coarseFrequency / lastFrequency)) < sameNoteCents;
    steadySamples = isSameNote ? steadySamples + elapsed : 0;
    const auto measuredLength = std::clamp (steadySamples, shortLength, (int) length);

    const auto frequency = (float) (analysisRate / refinePeriod (coarsePeriod, measuredLength));
    if (frequency < lowestFrequencyHz || frequency > highestFrequencyHz)
        return forget();

    lastFrequency = frequency;
    return { frequency, std::min (clarity, 1.0f) };
}

const float* PitchDetector::centredWindow (int length) noexcept
{
    const auto* newest = window.data() + window.size() - (size_t) length;
    double sum = 0.0;
    for (int i = 0; i < length; ++i)
        sum += newest[i];
    const auto mean = (float) (sum / length);

    squareSums[0] = 0.0;
    for (int i = 0; i < length; ++i)
    {
        centred[(size_t) i] = newest[i] - mean;
        squareSums[(size_t) i + 1] = squareSums[(size_t) i] + (double) centred[(size_t) i] * centred[(size_t) i];
    }
    return centred.data();
}

float PitchDetector::findCoarsePeriod (float* clarity) const noexcept
{
    // Key maxima: the highest point of each positive lobe after the one
    // around zero lag, with the height the peak has between samples.
    std::array<float, maximumKeyMaxima> keyPeriods {}, keyHeights {};
    int numKeys = 0;
    int lag = 1;
    while (lag < maximumLag && nsdf[(size_t) lag] > 0.0f)
        ++lag;
    while (lag < maximumLag && numKeys < maximumKeyMaxima)
    {
        while (lag < maximumLag && nsdf[(size_t) lag] <= 0.0f)
            ++lag;
        if (lag >= maximumLag)
            break;

        auto best = lag;
        while (lag < maximumLag && nsdf[(size_t) lag] > 0.0f)
        {
            if (nsdf[(size_t) lag] > nsdf[(size_t) best])
                best = lag;
            ++lag;
        }
        // A lobe cut off by the end of the search may still be rising.
        if (nsdf[(size_t) best] < nsdf[(size_t) best + 1])
            continue;

        keyPeriods[(size_t) numKeys] = interpolatedPeak (best, &keyHeights[(size_t) numKeys]);
        ++numKeys;
    }
    if (numKeys == 0)
        return 0.0f;

    const auto strongest = *std::max_element (keyHeights.begin(), keyHeights.begin() + numKeys);
    for (int k = 0; k < numKeys; ++k)
    {
        if (keyHeights[(size_t) k] < peakShareOfStrongest * strongest)
            continue;

        // A period shorter than the highest note is out of range, not an octave lower.
        if (keyPeriods[(size_t) k] < (float) minimumLag)
            return 0.0f;

        *clarity = keyHeights[(size_t) k];
        return keyPeriods[(size_t) k];
    }
    return 0.0f;
}

void PitchDetector::computeNormalisedSquareDifference (const float* x, int length) noexcept
{
    auto normaliser = 2.0 * dotProduct (x, x, length);

    for (int lag = 0; lag <= maximumLag; ++lag)
    {
        const auto correlation = dotProduct (x, x + lag, length - lag);
        nsdf[(size_t) lag] = normaliser > 0.0 ? (float) (2.0 * correlation / normaliser) : 0.0f;
        normaliser -= (double) x[lag] * x[lag] + (double) x[length - 1 - lag] * x[length - 1 - lag];
    }
}

float PitchDetector::interpolatedPeak (int lag, float* peakValue) const noexcept
{
    const auto left = nsdf[(size_t) lag - 1];
    const auto centre = nsdf[(size_t) lag];
    const auto right = nsdf[(size_t) lag + 1];
    const auto curvature = left - 2.0f * centre + right;
    const auto offset = curvature < 0.0f ? 0.5f * (left - right) / curvature : 0.0f;

    if (peakValue != nullptr)
        *peakValue = centre - 0.25f * (left - right) * offset;
    return (float) lag + offset;
}

float PitchDetector::refinePeriod (float period, int length) noexcept
{
    const auto* x = centredWindow (length);
    const auto* sums = squareSums.data();
    // Every lag keeps at least a third of the window overlapping.
    const auto longestLag = length - length / 3 - 1;

    const auto nsdfAt = [&] (int lag)
    {
        const auto overlap = length - lag;
        const auto normaliser = sums[overlap] + (sums[length] - sums[lag]);
        return normaliser > 0.0 ? 2.0 * dotProduct (x, x + lag, overlap) / normaliser : 0.0;
    };

    // The peak at k periods has the interpolation error of the first divided
    // by k, and averages over more of the input. Doubling k each time keeps
    // the search close around the right peak.
    auto refined = (double) period;
    int multiple = 1;

    const auto tryMultiple = [&] (int candidate)
    {
        const auto centre = candidate * refined;
        // Allows the estimate so far to be about 15 cents out.
        const auto reach = std::min (0.25 * refined, 0.01 * centre + 2.0);
        const auto low = (int) std::ceil (centre - reach);
        const auto high = (int) std::floor (centre + reach);
        if (high + 1 > longestLag || high - low < 2)
            return false;

        auto best = low;
        auto bestValue = nsdfAt (low);
        for (int lag = low + 1; lag <= high; ++lag)
        {
            const auto value = nsdfAt (lag);
            if (value > bestValue)
            {
                best = lag;
                bestValue = value;
            }
        }
        // Only a peak inside the search window is the one looked for.
        if (best == low || best == high || bestValue < 0.5 * minimumClarity)
            return false;

        const auto left = nsdfAt (best - 1);
        const auto right = nsdfAt (best + 1);
        const auto curvature = left - 2.0 * bestValue + right;
        const auto offset = curvature < 0.0 ? 0.5 * (left - right) / curvature : 0.0;
        refined = (best + offset) / candidate;
        multiple = candidate;
        return true;
    };

    while (tryMultiple (multiple * 2))
    {
    }
    const auto furthest = (int) ((longestLag - 1.0 - 0.25 * refined) / refined);
    if (furthest > multiple)
        tryMultiple (furthest);

    return (float) refined;
}
} // namespace Vantor
