#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "PedalModelSlot.h"
#include "TS808Parameters.h"
#include "core/FilterHelpers.h"
#include "core/StageContext.h"

// The "Faux-tin" overdrive pedal: a neural overdrive model run at 48 kHz and
// conditioned by the Overdrive knob, then a treble shelf and a level. The
// model slot may play a user's pedal capture instead (PedalModelSlot), which
// takes the Overdrive knob as its knob or as its input drive.
//
// Switched off (a bypassed context from the pedal board) every element sees
// the mark: the model slot still runs its converters and returns the
// converted input delayed by the pedal's latency. The built-in network keeps
// the input history it is warmed up on, so switching the pedal on never
// clicks in a cold state; a user's capture rests where it stopped. The shelf
// and the level stay frozen.
class TS808Processor
{
public:
    enum Element
    {
        modelIndex,
        toneIndex,
        levelIndex
    };

    static constexpr float defaultOverdrive = 0.2f;
    static constexpr float gainRangeDb = 12.0f;
    static constexpr float toneRangeDb = 6.0f;
    static constexpr float toneShelfHz = 1000.0f;
    static constexpr float toneShelfQ = 0.4f;

    // Resource name of the embedded overdrive model.
    static constexpr const char* modelResourceName = "ts808_json";

    TS808Processor();

    static void addParameters (juce::AudioProcessorParameterGroup& group, TS808Parameters& parameters);
    // Allocation-free; the pedal's switch reaches it as a bypassed context.
    void update (const TS808Parameters& parameters, const Vantor::StageContext& context) noexcept;

    // Prepares the chain and loads the embedded overdrive model again; without
    // a usable model the pedal's model element passes its converted input.
    void prepare (const juce::dsp::ProcessSpec& spec);
    // Filter, gain and network states carry over a host reset on purpose.
    void reset() noexcept {}
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;
    // The model slot's, switched on or off: the built-in model's, or a user
    // model's that needs more.
    int getLatencySamples() const noexcept { return chain.get<modelIndex>().getLatencySamples(); }

    // The built-in network.
    NeuralModelProcessor& getModel() noexcept { return chain.get<modelIndex>().getBuiltIn(); }
    // The built-in network or a user's model file; load one through its
    // loader (any thread but the audio thread).
    PedalModelSlot& getModelSlot() noexcept { return chain.get<modelIndex>(); }

private:
    using ToneFilter = Vantor::Filters::MultiChannelBiquad;
    using Chain = juce::dsp::ProcessorChain<PedalModelSlot, ToneFilter, juce::dsp::Gain<float>>;

    Chain chain;
};
