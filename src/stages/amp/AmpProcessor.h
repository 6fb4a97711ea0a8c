#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "AssaultProcessor.h"
#include "dsp/BypassDelay.h"
#include "AmpModelSlot.h"
#include "AmpParameters.h"
#include "core/FilterHelpers.h"
#include "core/StageContext.h"

// The amplifier: Assault blend, the neural amp model (run at 48 kHz and
// conditioned by the pre-amp knob), a four-filter tone stack and the master
// level. Its record also holds the gate knob, which GateStage applies to the
// noise gate in front of the pedals.
//
// Bypassed, the amp plays its input delayed by its latency (the model's) and
// everything inside stays frozen: network, filters and ramps continue from
// where they stopped when it is switched on again.
class AmpProcessor
{
public:
    enum Element
    {
        assaultIndex,
        ampModelIndex,
        presenceIndex,
        bassIndex,
        middleIndex,
        trebleIndex,
        masterGainIndex
    };

    static constexpr float toneRangeDb = 12.0f;
    static constexpr float masterRangeDb = 20.0f;
    static constexpr float defaultPreamp = 0.5f;

    static constexpr float presenceHz = 3000.0f, presenceQ = 0.6f;
    static constexpr float bassHz = 175.0f, bassQ = 1.0f;
    static constexpr float middleHz = 1000.0f, middleQ = 0.2f;
    static constexpr float trebleHz = 2900.0f, trebleQ = 0.3f;

    // Resource name of the embedded amp model.
    static constexpr const char* modelResourceName = "jcm800zr_json";

    AmpProcessor();

    // Adds the amp's eight knobs (the gate knob second) to the group; the
    // Assault blend's group is appended separately (AssaultProcessor).
    static void addParameters (juce::AudioProcessorParameterGroup& group, AmpParameters& parameters);

    // Runs on the audio thread between blocks; allocation-free.
    void update (const AmpParameters& amp, const Vantor::StageContext& context) noexcept;

    // Prepares the chain and loads the embedded amp model again.
    void prepare (const juce::dsp::ProcessSpec& spec);
    // Filter, gain and network states carry over a host reset on purpose;
    // only the bypass delay starts afresh.
    void reset() noexcept { bypassDelay.reset(); }
    // The master jumps to its level (after a whole-state change, unheard).
    void skipRamps() noexcept { chain.get<masterGainIndex>().reset(); }
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;
    // The model's converters and network delay, at the prepared rate.
    int getLatencySamples() const noexcept { return chain.get<ampModelIndex>().getLatencySamples(); }

    // Combined magnitude of the four tone filters at a frequency, for the
    // sample rate of the last update.
    double getToneStackMagnitude (double frequencyHz) const noexcept;

    // The built-in network.
    NeuralModelProcessor& getAmpModel() noexcept { return chain.get<ampModelIndex>().getBuiltIn(); }

    // A model file to play instead of the built-in network (empty: the
    // built-in one). Read and checked on the shared worker; a file that
    // cannot be used leaves the sound as it is, with the reason in the
    // status. Any thread but the audio thread.
    void loadUserModel (const juce::String& path) { chain.get<ampModelIndex>().getLoader().request (path); }
    // As a restored session asks: a missing file or one whose content hash
    // differs plays the built-in model, and the status says why.
    // A session may carry a copy of the file (ModelEmbedding's text): it
    // plays when the file is missing or differs.
    void restoreUserModel (const juce::String& path, const juce::String& hash, const juce::String& embeddedCopy = {})
    {
        chain.get<ampModelIndex>().getLoader().request (path, hash, true, embeddedCopy);
    }
    juce::String getRequestedUserModel() const { return chain.get<ampModelIndex>().getLoader().getRequestedPath(); }
    UserModelLoader::Status getUserModelStatus() const { return chain.get<ampModelIndex>().getLoader().getStatus(); }
    // Waits for the worker and plays its result from the next block, without
    // a crossfade. Only for a thread that also drives process.
    bool waitForUserModel (int timeoutMilliseconds = 5000) { return chain.get<ampModelIndex>().waitUntilIdle (timeoutMilliseconds); }
    AmpModelSlot& getModelSlot() noexcept { return chain.get<ampModelIndex>(); }
    AssaultProcessor& getAssault() noexcept { return chain.get<assaultIndex>(); }

private:
    using ToneFilter = Vantor::Filters::MultiChannelBiquad;
    using Chain = juce::dsp::ProcessorChain<AssaultProcessor, AmpModelSlot,
                                            ToneFilter, ToneFilter, ToneFilter, ToneFilter,
                                            juce::dsp::Gain<float>>;

    void updateToneStack (const AmpParameters& amp, double sampleRate) noexcept;

    Chain chain;
    BypassDelay bypassDelay;
    double toneSampleRate = 0.0;
};
