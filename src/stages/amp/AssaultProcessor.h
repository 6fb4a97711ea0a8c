#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/DistortionStage.h"
#include "AssaultParameters.h"
#include "core/FilterHelpers.h"
#include "core/StageContext.h"

// A fixed, voiced drive path (boost, oversampled tanh drive, mid and treble
// shelves, trim) blended into the signal in front of the amp model by one
// knob. At mix 0 the path rests once the blend has glided to dry.
//
// Bypassed it returns at once and everything stays frozen. It reports no
// latency: the few samples its drive path's oversampler lags behind the dry
// path are heard as part of the blend, not compensated.
class AssaultProcessor
{
public:
    static constexpr float inputBoostDb = 10.0f;
    static constexpr float outputTrimDb = -4.0f;

    static constexpr float driveGainDb = 12.0f;
    static constexpr float driveCompensationDb = -5.0f;
    static constexpr float drivePreHighpassHz = 54.0f;
    static constexpr float drivePostLowpassHz = 6295.0f;
    static constexpr float driveWetProportion = 0.6f;

    static constexpr float midShelfHz = 1000.0f;
    static constexpr float midShelfQ = 0.6f;
    static constexpr float midShelfDb = 1.5f;
    static constexpr float trebleShelfHz = 3000.0f;
    static constexpr float trebleShelfQ = 1.0f;
    static constexpr float trebleShelfDb = 12.0f;

    static constexpr float maximumMixPercent = 100.0f;

    AssaultProcessor();

    // Appends the "mainAssault" group with its single mix knob.
    static void addParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                               AssaultParameters& parameters);

    // Sets the blend and the shelves for the sample rate; allocation-free.
    void update (const AssaultParameters& parameters, const Vantor::StageContext& context) noexcept;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;
    int getLatencySamples() const noexcept { return 0; }

    // The wet share of the blend in use, 0 to 1.
    float getMixProportion() const noexcept { return mixProportion; }

private:
    using Shelf = Vantor::Filters::MultiChannelBiquad;

    enum DriveElement
    {
        inputBoostIndex,
        distortionIndex,
        midShelfIndex,
        trebleShelfIndex,
        outputTrimIndex
    };

    using DriveChain = juce::dsp::ProcessorChain<juce::dsp::Gain<float>, DistortionStage, Shelf, Shelf, juce::dsp::Gain<float>>;

    void updateShelves (double sampleRate) noexcept;

    // The mixer glides to a new blend over this fixed time (the framework's).
    static constexpr double mixerGlideSeconds = 0.05;

    juce::dsp::DryWetMixer<float> assaultMixer { 0 };
    DriveChain driveChain;
    float mixProportion = 0.0f;
    int glideSamples = 0;
    int samplesSinceMixChange = 0;
};
