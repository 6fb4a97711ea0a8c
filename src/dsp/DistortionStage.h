#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>
#include <vector>
#include "core/FilterHelpers.h"

// Oversampled waveshaping section shared by The Howler and the Assault drive:
// drive gain, pre high-pass, upsampling, a saturating curve scaled to 0.7,
// downsampling, post low-pass, compensation gain, and a blend with its own
// (latency-matched) dry input. Owners push their settings between blocks.
//
// The curve is applied through its antiderivative (first-order
// antiderivative anti-aliasing): each output is the mean of the curve
// between the previous and the current input, which damps the harmonics
// that would fold back past the oversampled Nyquist frequency. Driven 40 dB
// and more into the curve, as The Howler is, oversampling alone leaves the
// folded harmonics of a 5 kHz note only 30 dB down at 4x.
class DistortionStage
{
public:
    // Index order is the order of the oversampling choice shown to the user.
    enum OversamplerIndex
    {
        twoTimes,
        fourTimes,
        eightTimes,
        twoTimesCompensated,
        fourTimesCompensated,
        eightTimesCompensated,
        numOversamplers
    };

    enum ShaperType
    {
        tangentShaper,
        rationalShaper
    };

    static constexpr float shaperOutputScale = 0.7f;
    static constexpr int maximumDryDelaySamples = 10;
    // Built for stereo; prepare rebuilds them for another channel count, since
    // the compensated ones insist on processing exactly their own count.
    static constexpr int defaultOversamplerChannels = 2;
    static constexpr float initialCutoffHz = 1000.0f;

    DistortionStage();
    ~DistortionStage();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    // Out-of-range indexes are clamped to the nearest oversampler.
    void setOversamplerIndex (int index) noexcept;
    int getOversamplerIndex() const noexcept { return oversamplerIndex; }

    // 0 = tangent, 1 = rational approximation with hard clip; any other value
    // leaves the oversampled signal unshaped. The clipped rational curve stays
    // within 1e-4 of the tangent, so both are shaped through the tangent's
    // antiderivative.
    void setShaperType (int type) noexcept { shaperType = type; }
    int getShaperType() const noexcept { return shaperType; }

    // Cutoffs are kept below the Nyquist frequency of the current rate.
    void setPostLowpassCutoff (float frequencyHz) noexcept;
    void setPreHighpassCutoff (float frequencyHz) noexcept;
    void setDriveGainDecibels (float decibels) noexcept;
    void setCompensationGainDecibels (float decibels) noexcept;
    void setMixProportion (float wetProportion) noexcept;

    // Latency of an oversampler in samples at the processing rate: the
    // filters' own delay, plus the fractional padding of the compensated ones.
    float getOversamplerLatency (int index) const noexcept;

    // The shaping step on an oversampled block, including the 0.7 scaling. It
    // remembers each channel's last input (reset() forgets it), so that a
    // signal split into blocks is shaped as in one piece; channels beyond
    // those prepared are left unshaped.
    void shape (juce::dsp::AudioBlock<float> oversampledBlock) noexcept;

private:
    // Previous input and the antiderivative there, per channel.
    struct AntiderivativeState
    {
        double input = 0.0;
        double antiderivative = 0.0;
    };

    void createOversamplers (size_t numChannels);
    void applyCutoffs() noexcept;
    float limitCutoff (float frequencyHz) const noexcept;

    std::array<std::unique_ptr<juce::dsp::Oversampling<float>>, numOversamplers> oversamplers;
    juce::dsp::FirstOrderTPTFilter<float> postLowpass, preHighpass;
    juce::dsp::Gain<float> driveGain, compensationGain;
    juce::dsp::DryWetMixer<float> distortionMix { maximumDryDelaySamples };
    std::vector<AntiderivativeState> shaperStates;
    int oversamplerIndex = twoTimes;
    int shaperType = tangentShaper;

    double sampleRate = 44100.0;
    float postLowpassCutoffHz = initialCutoffHz, preHighpassCutoffHz = initialCutoffHz;
    size_t oversamplerChannels = 0;

    JUCE_DECLARE_NON_COPYABLE (DistortionStage)
};
