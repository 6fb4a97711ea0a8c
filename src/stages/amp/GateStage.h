#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "AmpParameters.h"
#include "core/StageContext.h"
#include "dsp/NoiseGate.h"

// The noise gate in front of the pedals as the chain uses it: fixed attack,
// release and ratio, the threshold set by the amp's gate knob (mirrored: the
// knob at -80 dB is a 0 dB threshold). It belongs to the amp, so it is
// switched with the amp.
//
// Bypassed it returns at once: detectors and the closed flag stay frozen
// (no latency).
class GateStage
{
public:
    static constexpr float attackMs = 10.0f;
    static constexpr float releaseMs = 80.0f;
    static constexpr float ratio = 4.0f;
    static constexpr float initialThresholdDb = -80.0f;
    static constexpr float knobMinimumDb = -80.0f;
    static constexpr float defaultKnobDb = -40.0f;

    GateStage();

    // Adds the amp's gate knob to the amp's group, where the record keeps it.
    static void addParameters (juce::AudioProcessorParameterGroup& group, AmpParameters& parameters);

    void prepare (const juce::dsp::ProcessSpec& spec) { gate.prepare (spec); }
    void reset() noexcept { gate.reset(); }
    void update (const AmpParameters& parameters, const Vantor::StageContext&) noexcept;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept { gate.process (context); }
    int getLatencySamples() const noexcept { return 0; }

    Vantor::NoiseGate<float>& getGate() noexcept { return gate; }
    const Vantor::NoiseGate<float>& getGate() const noexcept { return gate; }

private:
    Vantor::NoiseGate<float> gate;
};
