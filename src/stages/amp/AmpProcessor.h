#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "AssaultProcessor.h"
#include "dsp/neural/NeuralModelProcessor.h"
#include "AmpParameters.h"
#include "core/FilterHelpers.h"

// The amplifier: Assault blend, the neural amp model (run at 48 kHz and
// conditioned by the pre-amp knob), a four-filter tone stack and the master
// level. Also owns the gate-threshold knob, which the main processor applies
// to the noise gate in front of the pedals.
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
    static constexpr float gateKnobMinimumDb = -80.0f;
    static constexpr float defaultGateKnobDb = -40.0f;
    static constexpr float defaultPreamp = 0.5f;

    static constexpr float presenceHz = 3000.0f, presenceQ = 0.6f;
    static constexpr float bassHz = 175.0f, bassQ = 1.0f;
    static constexpr float middleHz = 1000.0f, middleQ = 0.2f;
    static constexpr float trebleHz = 2900.0f, trebleQ = 0.3f;

    // Resource name of the embedded amp model.
    static constexpr const char* modelResourceName = "jcm800zr_json";

    AmpProcessor();

    static void addParameters (juce::AudioProcessorParameterGroup& group, AmpParameters& parameters);

    // Runs on the audio thread between blocks; allocation-free.
    void updateParameters (const AmpParameters& amp, const AssaultParameters& assault, double sampleRate) noexcept;

    // Prepares the chain and loads the embedded amp model again.
    void prepare (const juce::dsp::ProcessSpec& spec);
    // Filter, gain and network states carry over a host reset on purpose.
    void reset() noexcept {}
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    // Combined magnitude of the four tone filters at a frequency, for the
    // sample rate of the last update.
    double getToneStackMagnitude (double frequencyHz) const noexcept;

    NeuralModelProcessor& getAmpModel() noexcept { return chain.get<ampModelIndex>(); }
    AssaultProcessor& getAssault() noexcept { return chain.get<assaultIndex>(); }

private:
    using ToneFilter = Vantor::Filters::MultiChannelBiquad;
    using Chain = juce::dsp::ProcessorChain<AssaultProcessor, NeuralModelProcessor,
                                            ToneFilter, ToneFilter, ToneFilter, ToneFilter,
                                            juce::dsp::Gain<float>>;

    void updateToneStack (const AmpParameters& amp, double sampleRate) noexcept;

    Chain chain;
    double toneSampleRate = 0.0;
};
