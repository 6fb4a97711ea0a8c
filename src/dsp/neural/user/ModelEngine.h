#pragma once

#include <array>
#include <memory>

#include <juce_audio_basics/juce_audio_basics.h>

#include "UserModel.h"
#include "dsp/neural/ResamplingStage.h"

namespace Vantor::UserModels
{
// A user's model played at its own rate between converters, for one host
// rate, block size and channel count: the first two channels each run a copy
// of the model, further channels are only converted there and back (as the
// built-in network's element does). An output FIFO primed with the
// converters' lag makes every block come out complete, at a fixed delay of
// getLatencySamples(): at least the delay asked for, so that a model that
// answers sooner is held back to the stage's reported latency.
//
// The knob: a model with a knob input takes it as is (0 to 1). A capture
// without one takes it as its input drive, captureDriveRangeDb either side
// of unity at the knob's middle (0.5), so at the default the capture hears
// the input exactly as it was recorded. The output is scaled by the level
// the caller gives (the loudness normalisation).
//
// Made on the worker (make allocates everything); process neither allocates
// nor locks.
class ModelEngine
{
public:
    static constexpr float captureDriveRangeDb = 12.0f;
    static constexpr float knobAtUnity = 0.5f;
    static constexpr int modelChannels = 2;

    // nullptr when the rates cannot be converted between.
    static std::unique_ptr<ModelEngine> make (const UserModel& prototype, double hostSampleRate, int maximumBlockSize,
                                              int channels, int minimumLatencySamples, float outputGain);

    // In place on channels 0 .. numChannels - 1, at most the prepared block
    // size and channel count.
    void process (float* const* channels, int numChannels, int count, float knob) noexcept;

    int getLatencySamples() const noexcept { return latencySamples; }
    const ModelInfo& getInfo() const noexcept { return models.front()->getInfo(); }

    // The input gain a capture without a knob input plays at for a knob value.
    static float driveGainFor (float knob) noexcept;

private:
    ModelEngine() = default;
    void pushConverted (int channel, const float* samples, int count) noexcept;
    void popOutput (int channel, float* destination, int count) noexcept;

    std::array<std::unique_ptr<UserModel>, modelChannels> models;
    ResamplingStage inputStage, outputStage;
    juce::AudioBuffer<float> modelOutput;
    juce::AudioBuffer<float> pendingOutput;
    std::array<int, 16> pendingCount {};
    std::array<float, 16> lastOutput {};
    int preparedChannels = 0;
    int maximumBlock = 0;
    int latencySamples = 0;
    float outputLevel = 1.0f;
    float previousDrive = 1.0f;
    bool takesKnob = false;
};
} // namespace Vantor::UserModels
