#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>

// The ladder filter run at four times the rate. Its stages saturate (the
// drive), and at the plain rate the harmonics of that saturation fold back:
// driven by The Howler's distortion, a 5 kHz note came out with its folded
// ninth harmonic only 15 dB down. The oversampling filters delay the wet
// path a little more, as the distortion's own oversampling already does.
class OversampledLadder
{
public:
    static constexpr size_t factorPowerOfTwo = 2;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    // Bypassed, the block is left as it is and no state moves.
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    void setCutoffFrequencyHz (float frequencyHz) noexcept { ladder.setCutoffFrequencyHz (frequencyHz); }
    void setResonance (float resonance) noexcept { ladder.setResonance (resonance); }
    void setDrive (float drive) noexcept { ladder.setDrive (drive); }
    void setMode (juce::dsp::LadderFilterMode mode) noexcept { ladder.setMode (mode); }

private:
    juce::dsp::LadderFilter<float> ladder;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    size_t oversamplerChannels = 0;
};
