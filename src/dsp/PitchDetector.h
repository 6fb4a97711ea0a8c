#pragma once

#include <array>
#include <vector>

#include "core/TransposedBiquad.h"

namespace Vantor
{
// What one analysis found: a fundamental frequency, or none (0 Hz) when the
// input is too quiet or not periodic enough to name a note.
struct PitchEstimate
{
    float frequencyHz = 0.0f;
    // How periodic the input is, 0..1 (the normalised square difference at
    // the chosen period).
    float clarity = 0.0f;

    bool isPitched() const noexcept { return frequencyHz > 0.0f; }
};

// Finds the fundamental of a monophonic input with the McLeod pitch method:
// the input is low-passed and decimated to about 11 kHz, and the normalised
// square difference function of the newest short window is searched for the
// first strong period. That period is then measured again at the furthest
// multiple the window holds, which divides the interpolation error of short
// periods. While successive analyses agree, the window for that second
// measurement grows, so a held note reads ever steadier even through noise,
// while a new note is still found from the short window alone. Each window
// has its own mean taken off: a DC offset stays out without a filter whose
// start-up would bend the first periods of a note.
// Not for the audio thread: analyse() costs a few hundred thousand
// multiply-adds.
class PitchDetector
{
public:
    static constexpr float lowestFrequencyHz = 25.0f;
    static constexpr float highestFrequencyHz = 1500.0f;
    // Two and a half periods of the lowest string of a bass tuned down to A.
    static constexpr float shortWindowSeconds = 0.085f;
    static constexpr float longestWindowSeconds = 0.34f;
    // Successive estimates closer than this count as the same held note.
    static constexpr float sameNoteCents = 30.0f;
    static constexpr float minimumAnalysisRateHz = 11000.0f;
    static constexpr float antiAliasCutoffFractionOfAnalysisRate = 0.3f;
    // Below either, the input is called unpitched.
    static constexpr float minimumClarity = 0.9f;
    static constexpr float minimumLevelRms = 0.001f; // -60 dBFS
    // The chosen period is the first whose peak reaches this share of the
    // strongest one, so a strong octave above the fundamental is not taken.
    static constexpr float peakShareOfStrongest = 0.9f;

    // Allocates; call before the first push().
    void prepare (double inputSampleRate);
    void reset() noexcept;

    // Input at the prepared rate, in blocks of any length.
    void push (const float* samples, int numSamples) noexcept;

    // Looks at the newest window of input.
    PitchEstimate analyse() noexcept;

    double getAnalysisRate() const noexcept { return analysisRate; }

private:
    using Biquad = TransposedBiquad<float>;

    static constexpr int numLowPassSections = 4;
    static constexpr int maximumKeyMaxima = 128;

    const float* centredWindow (int length) noexcept;
    void computeNormalisedSquareDifference (const float* x, int length) noexcept;
    float interpolatedPeak (int lag, float* peakValue) const noexcept;
    float findCoarsePeriod (float* clarity) const noexcept;
    float refinePeriod (float period, int length) noexcept;

    double analysisRate = 0.0;
    int decimationFactor = 1;
    int decimationPhase = 0;
    std::array<Biquad, numLowPassSections> lowPass;

    std::vector<float> history;
    int historyWrite = 0;
    int samplesSinceAnalysis = 0;

    int shortLength = 0;
    // The history oldest first, and the newest part of it without its mean.
    std::vector<float> window, centred;
    // Running sums of squares of the centred part, so any lag's normaliser
    // costs two subtractions.
    std::vector<double> squareSums;
    std::vector<float> nsdf;
    int maximumLag = 0;
    int minimumLag = 1;

    float lastFrequency = 0.0f;
    int steadySamples = 0;
};
} // namespace Vantor
