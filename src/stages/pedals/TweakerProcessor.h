#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>
#include "TweakerParameters.h"
#include "core/FilterHelpers.h"
#include "core/StageContext.h"

// The "Tweaker" EQ pedal: three peaking bands, a low shelf and an output
// level. Its on switch is applied by the pedal board, which marks its context
// bypassed when off: it then returns at once and its filters and ramp stay
// frozen (no latency).
class TweakerProcessor
{
public:
    enum Element
    {
        highIndex,
        highMidIndex,
        lowMidIndex,
        lowIndex,
        levelIndex
    };

    static constexpr float highHz = 5000.0f;
    static constexpr float highMidHz = 1500.0f;
    static constexpr float lowMidHz = 500.0f;
    static constexpr float lowShelfHz = 120.0f;
    static constexpr float bandQ = 0.6f;
    static constexpr float bandRangeDb = 15.0f;
    static constexpr float levelRangeDb = 10.0f;

    TweakerProcessor();

    static void addParameters (juce::AudioProcessorParameterGroup& group, TweakerParameters& parameters);
    // Allocation-free; recomputes all four filters whichever control moved.
    void update (const TweakerParameters& parameters, const Vantor::StageContext& context) noexcept;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;
    int getLatencySamples() const noexcept { return 0; }

private:
    using BandFilter = Vantor::Filters::MultiChannelBiquad;
    using Chain = juce::dsp::ProcessorChain<BandFilter, BandFilter, BandFilter, BandFilter, juce::dsp::Gain<float>>;

    Chain chain;
};
