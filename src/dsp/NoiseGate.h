#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>

namespace Vantor
{
// Downward expander in front of the pedals and the amp: an RMS detector feeds
// an attack/release envelope, and below the threshold the signal is lowered
// by (envelope / threshold)^(ratio - 1). Whether it was closing at the end of
// the last block is kept in an atomic flag, for the editor's lamp.
template <typename SampleType>
class NoiseGate
{
public:
    static constexpr SampleType initialThresholdDb = -100;
    static constexpr SampleType initialRatio = 10;
    static constexpr SampleType initialAttackMs = 1;
    static constexpr SampleType initialReleaseMs = 100;
    static constexpr SampleType rmsAttackMs = 0;
    static constexpr SampleType rmsReleaseMs = 50;

    NoiseGate();

    void setThreshold (SampleType newThresholdDb) noexcept;
    void setRatio (SampleType newRatio) noexcept;
    void setAttack (SampleType newAttackMs) noexcept;
    void setRelease (SampleType newReleaseMs) noexcept;

    // Recomputes the linear threshold and the envelope constants from the
    // stored settings.
    void update() noexcept;

    SampleType getThreshold() const noexcept { return thresholdDb; }
    SampleType getRatio() const noexcept { return ratio; }
    SampleType getAttack() const noexcept { return attackMs; }
    SampleType getRelease() const noexcept { return releaseMs; }

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    // Bypassed, the block is left as it is and no state moves, the closed
    // flag included.
    void process (const juce::dsp::ProcessContextReplacing<SampleType>& context) noexcept;

    // Whether the gate was closing at the last sample of the last processed
    // block; any thread may poll it (the editor's lamp does, on its timer).
    bool isClosed() const noexcept { return closed.load (std::memory_order_relaxed); }

private:
    SampleType step (int channel, SampleType input, bool& isClosed) noexcept;

    SampleType threshold {}, thresholdInverse {}, currentRatio = initialRatio;
    juce::dsp::BallisticsFilter<SampleType> envelopeFilter, rmsFilter;
    double sampleRate = 44100.0;
    size_t preparedChannels = 0;
    SampleType thresholdDb = initialThresholdDb, ratio = initialRatio,
               attackMs = initialAttackMs, releaseMs = initialReleaseMs;

    std::atomic<bool> closed { true };
};
} // namespace Vantor
