#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>

#include "core/SampleFifo.h"

// The audio thread's part of the tuner: it copies the input into a FIFO for
// the editor to analyse, and silences the output while the player tunes.
// The reference pitch lives here too, so it outlasts the editor for the
// session; none of this is stored with the state.
class TunerTap
{
public:
    // Enough for the editor to miss a few refreshes at 192 kHz.
    static constexpr size_t fifoCapacitySamples = 1 << 16;
    static constexpr float muteRampSeconds = 0.02f;
    static constexpr float defaultReferenceHz = 440.0f;
    static constexpr float lowestReferenceHz = 430.0f;
    static constexpr float highestReferenceHz = 450.0f;
    static constexpr float referenceStepHz = 0.1f;

    TunerTap();

    void prepare (double sampleRate);
    void reset() noexcept;

    // Audio thread.
    void capture (const float* samples, int numSamples) noexcept;
    void applyMute (juce::dsp::AudioBlock<float> block) noexcept;

    // Any thread.
    void setMuted (bool shouldMute) noexcept { muted.store (shouldMute); }
    bool isMuted() const noexcept { return muted.load(); }
    // Clamped to the range and rounded to the step.
    void setReferencePitch (float hz) noexcept;
    float getReferencePitch() const noexcept { return referenceHz.load(); }
    // The rate of the samples in the FIFO; 0 before the first prepare.
    double getSampleRate() const noexcept { return sampleRate.load(); }

    // Its reader is whoever analyses the tuner input: one at a time.
    Vantor::SampleFifo& getInput() noexcept { return input; }

private:
    Vantor::SampleFifo input { fifoCapacitySamples };
    std::atomic<bool> muted { false };
    std::atomic<float> referenceHz { defaultReferenceHz };
    std::atomic<double> sampleRate { 0.0 };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain { 1.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TunerTap)
};
