#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include "EqParameters.h"
#include "core/FilterHelpers.h"
#include "core/StageContext.h"

// Nine-band graphic equaliser: fixed-frequency peaking filters, each with a
// gain of +-15 dB. The on/off switch reaches it as a bypassed context: it
// then returns at once and the filters stay frozen (no latency).
class EqProcessor
{
public:
    struct Band
    {
        const char* parameterId;
        const char* name;
        float centreFrequencyHz;
        float q;
    };

    static constexpr int numBands = 9;
    static constexpr std::array<Band, numBands> bandLayout { {
        { "bandOneEq", "60 Hz", 60.0f, 0.6f },
        { "bandTwoEq", "120 Hz", 120.0f, 1.2f },
        { "bandThreeEq", "250 Hz", 250.0f, 1.5f },
        { "bandFourEq", "500 Hz", 500.0f, 2.0f },
        { "bandFiveEq", "1 kHz", 1000.0f, 2.0f },
        { "bandSixEq", "2 kHz", 2000.0f, 2.0f },
        { "bandSevenEq", "4 kHz", 4000.0f, 1.5f },
        { "bandEightEq", "8 kHz", 8000.0f, 1.2f },
        { "bandNineEq", "16 kHz", 16000.0f, 0.6f },
    } };

    static constexpr float maximumBandGainDb = 15.0f;

    // A peaking filter centred at or above Nyquist turns unstable once it has
    // gain, so at low sample rates the top bands are pulled down to here.
    static constexpr double highestCentreAsFractionOfSampleRate = 0.45;

    EqProcessor();

    static void addParameters (juce::AudioProcessorParameterGroup& group, EqParameters& parameters);
    void update (const EqParameters& parameters, const Vantor::StageContext& context) noexcept;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;
    int getLatencySamples() const noexcept { return 0; }

private:
    using BandFilter = Vantor::Filters::MultiChannelBiquad;
    using FilterChain = juce::dsp::ProcessorChain<BandFilter, BandFilter, BandFilter, BandFilter, BandFilter,
                                                  BandFilter, BandFilter, BandFilter, BandFilter>;

    std::array<BandFilter*, numBands> bandFilters() noexcept;

    FilterChain filters;
};
