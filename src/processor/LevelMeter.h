#pragma once

#include <atomic>
#include <juce_audio_basics/juce_audio_basics.h>

namespace Gui
{
// What one meter bar asks for: RMS level and peak, both in dBFS.
struct LevelValues
{
    float level = -100.0f;
    float peak = -100.0f;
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
    std::atomic<float> current { 0.0f };
    float target = 0.0f;
    float step = 0.0f;
    int countdown = 0;
    int rampLength = 0;
};

// The six smoothed meter values of the processor. A plain base class: the
// editor reads them through the processor it was created for.
class AudioLevelValueProvider
{
public:
    static constexpr float silenceDb = -100.0f;
    static constexpr double fallTimeSeconds = 0.5;

    MeterSmoother inputLeft, inputRight, outputLeft, outputRight, inputPeak, outputPeak;

    Gui::LevelValues getInputLeftLevels() const noexcept { return { inputLeft.getCurrentValue(), inputPeak.getCurrentValue() }; }
    Gui::LevelValues getInputRightLevels() const noexcept { return { inputRight.getCurrentValue(), inputPeak.getCurrentValue() }; }
    Gui::LevelValues getOutputLeftLevels() const noexcept { return { outputLeft.getCurrentValue(), outputPeak.getCurrentValue() }; }
    Gui::LevelValues getOutputRightLevels() const noexcept { return { outputRight.getCurrentValue(), outputPeak.getCurrentValue() }; }

    static float toDecibels (float linear) noexcept;
    static float rmsLevel (const juce::AudioBuffer<float>& buffer, int channel, int numSamples) noexcept;
    static float peakLevel (const juce::AudioBuffer<float>& buffer, int channel, int numSamples) noexcept;

protected:
    void prepareMeters (double sampleRate) noexcept;
    void advanceMeters (int numSamples) noexcept;
};
} // namespace Vantor
