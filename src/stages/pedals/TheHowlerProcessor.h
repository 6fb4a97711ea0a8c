#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/DistortionStage.h"
#include "dsp/OversampledLadder.h"
#include "HowlerParameters.h"
#include "core/FilterHelpers.h"
#include "core/StageContext.h"

// Splits the signal at one frequency into a low and a high band (4th-order
// Linkwitz-Riley), gives each its own volume and sums them again. With equal
// volumes the sum has the input's magnitude response.
class MultibandSplit
{
public:

    MultibandSplit();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    // Bypassed, the block is left as it is and no state moves.
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    void setCrossoverFrequency (float frequencyHz) noexcept;
    void setLowVolumeDecibels (float decibels) noexcept { lowVolume.setGainDecibels (decibels); }
    void setHighVolumeDecibels (float decibels) noexcept { highVolume.setGainDecibels (decibels); }

private:
    juce::dsp::LinkwitzRileyFilter<float> lowpass, highpass;
    juce::dsp::Gain<float> lowVolume, highVolume;
    // The low band in the first half of the channels, the high band in the second.
    juce::AudioBuffer<float> scratch;
    size_t channelsPerBand = 0;
    double sampleRate = 0.0;
};

// "The Howler": input gain, a two-band split, the oversampled distortion
// stage, an oversampled ladder filter and an output gain, wrapped in a
// dry/wet mixer. Its on switch is applied by the pedal board, which marks its
// context bypassed when off: it then returns at once and mixers, filters and
// oversamplers stay frozen. It reports no latency: the chain does not
// compensate its oversamplers' few samples.
class TheHowlerProcessor
{
public:
    enum Element
    {
        inputGainIndex,
        multibandIndex,
        distortionIndex,
        ladderIndex,
        outputGainIndex
    };

    static constexpr float percent = 100.0f;

    TheHowlerProcessor();

    // Creates the five groups of the pedal, in host order, directly in the layout.
    static void addParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout, HowlerParameters& parameters);
    // Applies every setting on each call, the oversampling choice included;
    // allocation-free. Cutoffs are limited for the prepared rate.
    void update (const HowlerParameters& parameters, const Vantor::StageContext& context) noexcept;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    // Blocks longer than prepared for run in prepared-size sections: the
    // mixer and the oversamplers hold one prepared block.
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;
    int getLatencySamples() const noexcept { return 0; }

    // The ladder mode for an index of the "Mode" choice; anything outside the
    // list selects the 24 dB band-pass.
    static juce::dsp::LadderFilterMode ladderModeForIndex (int index) noexcept;

    const DistortionStage& getDistortionStage() const noexcept { return chain.get<distortionIndex>(); }

private:
    using Chain = juce::dsp::ProcessorChain<juce::dsp::Gain<float>, MultibandSplit, DistortionStage,
                                            OversampledLadder, juce::dsp::Gain<float>>;

    float belowNyquist (float frequencyHz) const noexcept;

    juce::dsp::DryWetMixer<float> mainMix { 0 };
    Chain chain;
    double sampleRate = 0.0;
    size_t maximumBlockSize = 1;
};
