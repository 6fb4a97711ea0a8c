#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

namespace TestSupport
{
// In-band (20 Hz to 16 kHz) energy away from the harmonics of a steady tone
// over the energy on them, in dB, from one 4-term Blackman-Harris-windowed
// FFT of 2^fftOrder samples. At a prime frequency no folded harmonic lands on
// a harmonic, so what lies between them is aliasing.
inline double inBandAliasingDecibels (const float* samples, int fftOrder, double sampleRate, double toneHz)
{
    const int fftSize = 1 << fftOrder;
    constexpr int lobeBins = 6; // the window's main lobe is +-4 bins wide
    constexpr double bandLowHz = 20.0, bandHighHz = 16000.0;

    std::vector<float> data (2 * (size_t) fftSize, 0.0f);
    for (int i = 0; i < fftSize; ++i)
    {
        const auto phase = juce::MathConstants<double>::twoPi * i / fftSize;
        const auto window = 0.35875 - 0.48829 * std::cos (phase) + 0.14128 * std::cos (2 * phase) - 0.01168 * std::cos (3 * phase);
        data[(size_t) i] = (float) (samples[i] * window);
    }
    juce::dsp::FFT (fftOrder).performFrequencyOnlyForwardTransform (data.data(), true);

    const auto binHz = sampleRate / fftSize;
    double harmonic = 0.0, other = 0.0;
    for (int bin = (int) std::ceil (bandLowHz / binHz); bin <= (int) (bandHighHz / binHz); ++bin)
    {
        const auto nearestHarmonic = std::round (bin * binHz / toneHz) * toneHz;
        const auto power = (double) data[(size_t) bin] * data[(size_t) bin];
        if (nearestHarmonic > 0.0 && std::abs (bin * binHz - nearestHarmonic) <= lobeBins * binHz)
            harmonic += power;
        else
            other += power;
    }
    return 10.0 * std::log10 ((other + 1.0e-30) / (harmonic + 1.0e-30));
}
} // namespace TestSupport
