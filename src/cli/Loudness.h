#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

#include "core/TransposedBiquad.h"

namespace Vantor::Cli
{
// Integrated loudness after ITU-R BS.1770-4 (K-weighting, 400 ms blocks with
// 75 % overlap, absolute gate at -70 LUFS, relative gate 10 LU below), fed
// block by block as a file is rendered. Left and right weigh 1 each.
class LoudnessMeter
{
public:
    LoudnessMeter (double sampleRate, int numChannels);

    void add (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    // LUFS, or -infinity when nothing rose above the absolute gate (or the
    // audio was shorter than one 400 ms block).
    double getIntegratedLoudness() const;

private:
    using Biquad = TransposedBiquad<double>;

    struct ChannelFilter
    {
        Biquad shelf, highpass;
    };

    std::vector<ChannelFilter> filters;
    std::vector<double> blockPowers; // mean square of each gating block, summed over channels
    std::vector<double> stepEnergy;  // per 100 ms step, summed over channels
    double currentStepEnergy = 0.0;
    int samplesInStep = 0;
    int stepLength = 1;
};
} // namespace Vantor::Cli
