#pragma once

#include <atomic>
#include <cstdint>
#include <juce_audio_basics/juce_audio_basics.h>

namespace Gui
{
// The lowest reading of every meter.
constexpr float meterSilenceDb = -100.0f;

// What one meter bar asks for: RMS level and peak, both in dBFS.
struct LevelValues
{
    float level = meterSilenceDb;
    float peak = meterSilenceDb;
};
} // namespace Gui

namespace Vantor
{
// One meter reading in dBFS. Rises at once, falls linearly towards lower
// readings over the ramp length. The audio thread writes, the editor's timers
// read the current value; relaxed atomics keep that race benign without locks.
class MeterSmoother
{
public:
    void reset (int rampLengthSamples, float valueDb) noexcept;
    void advance (int numSamples) noexcept;
    void push (float measuredDb) noexcept;

    float getCurrentValue() const noexcept { return current.load (std::memory_order_relaxed); }
    float getTargetValue() const noexcept { return target; }

private:
    // Silence until the first prepare: an editor opened before the host starts
    // audio (or a standalone without an audio device) must not show full scale.
    std::atomic<float> current { Gui::meterSilenceDb };
    float target = Gui::meterSilenceDb;
    float step = 0.0f;
    int countdown = 0;
    int rampLength = 0;
};

// The six smoothed meter values of the processor. A plain base class: the
// editor reads them through the processor it was created for.
class AudioLevelValueProvider
{
public:
    static constexpr float silenceDb = Gui::meterSilenceDb;
    static constexpr double fallTimeSeconds = 0.5;

    MeterSmoother inputLeft, inputRight, outputLeft, outputRight, inputPeak, outputPeak;

    Gui::LevelValues getInputLeftLevels() const noexcept { return { inputLeft.getCurrentValue(), inputPeak.getCurrentValue() }; }
    Gui::LevelValues getInputRightLevels() const noexcept { return { inputRight.getCurrentValue(), inputPeak.getCurrentValue() }; }
    Gui::LevelValues getOutputLeftLevels() const noexcept { return { outputLeft.getCurrentValue(), outputPeak.getCurrentValue() }; }
    Gui::LevelValues getOutputRightLevels() const noexcept { return { outputRight.getCurrentValue(), outputPeak.getCurrentValue() }; }

    static float toDecibels (float linear) noexcept;
    // How many blocks so far had a sample above full scale on any channel. A
    // count, not a flag: each clip lamp keeps the last count it saw, so any
    // number of readers can poll it and none can miss a clip between polls.
    std::uint32_t getInputClipCount() const noexcept { return inputClips.load (std::memory_order_relaxed); }
    std::uint32_t getOutputClipCount() const noexcept { return outputClips.load (std::memory_order_relaxed); }

    static float rmsLevel (const juce::AudioBuffer<float>& buffer, int channel, int numSamples) noexcept;
    static float peakLevel (const juce::AudioBuffer<float>& buffer, int channel, int numSamples) noexcept;

protected:
    void prepareMeters (double sampleRate) noexcept;
    void advanceMeters (int numSamples) noexcept;
    static void countClip (std::atomic<std::uint32_t>& clips, const juce::AudioBuffer<float>& buffer,
                           int numSamples) noexcept;

    std::atomic<std::uint32_t> inputClips { 0 }, outputClips { 0 };
};
} // namespace Vantor
