#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "core/StageContext.h"

// A hidden level trim at either end of the chain: one gain knob in dB,
// ramped. It has no switch; bypassed it leaves the block as it is and its
// ramp skips ahead (no latency).
class TrimStage
{
public:
    static constexpr float trimRangeDb = 40.0f;

    TrimStage();

    // Adds the trim's knob (+-40 dB) to the group and points the record at it.
    static void addParameters (juce::AudioProcessorParameterGroup& group, juce::AudioParameterFloat*& trimDb,
                               const char* parameterId, const juce::String& name, float defaultDb);

    void prepare (const juce::dsp::ProcessSpec& spec) { gain.prepare (spec); }
    void reset() noexcept { gain.reset(); }
    // The gain jumps to its target (after a whole-state change, unheard).
    void skipRamps() noexcept { gain.reset(); }
    void update (const juce::AudioParameterFloat& trimDb, const Vantor::StageContext&) noexcept;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept { gain.process (context); }
    int getLatencySamples() const noexcept { return 0; }

private:
    juce::dsp::Gain<float> gain;
};
