#pragma once

#include <array>
#include <memory>

#include <juce_audio_basics/juce_audio_basics.h>

#include "UserModel.h"
#include "dsp/neural/ConvertedOutputFifo.h"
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
// without one takes it as its input drive, from captureDriveRangeDb below
// unity at 0 to as much above it at 1, with unity at the stage's knob
// default (the amp's Pre-amp 0.5, the Faux-tin's drive 0.2), so at the
// default the capture hears the input exactly as it was recorded. The output is scaled by the level
// the caller gives (the loudness normalisation), and the model's input by the
// gain it gives (the input-level calibration, unity without one) before the
// drive; a bypassed engine passes its input unscaled.
//
// Made on the worker (make allocates everything); process neither allocates
// nor locks.
class ModelEngine
{
public:
    static constexpr float captureDriveRangeDb = 12.0f;
    static constexpr int modelChannels = 2;

    // nullptr when the rates cannot be converted between.
    static std::unique_ptr<ModelEngine> make (const UserModel& prototype, double hostSampleRate, int maximumBlockSize,
                                              int channels, int minimumLatencySamples, float outputGain,
                                              float knobAtUnity, float inputGain = 1.0f);

    // In place on channels 0 .. numChannels - 1, at most the prepared block
    // size and channel count. Bypassed, the converted input comes out at the
    // same delay and the model rests where it stopped, so a stage switched
    // off passes its input at the latency it reports.
    void process (float* const* channels, int numChannels, int count, float knob, bool bypassed = false) noexcept;

    int getLatencySamples() const noexcept { return latencySamples; }
    const ModelInfo& getInfo() const noexcept { return models.front()->getInfo(); }

    // The input gain a capture without a knob input plays at for a knob
    // value, unity at knobAtUnity (strictly between 0 and 1).
    static float driveGainFor (float knob, float knobAtUnity) noexcept;

private:
    ModelEngine() = default;
    void runModels (int channels, int internalCount, float knob) noexcept;

    std::array<std::unique_ptr<UserModel>, modelChannels> models;
    ResamplingStage inputStage, outputStage;
    juce::AudioBuffer<float> modelOutput;
    ConvertedOutputFifo convertedOutput;
    int preparedChannels = 0;
    int maximumBlock = 0;
    int latencySamples = 0;
    float outputLevel = 1.0f;
    float inputLevel = 1.0f;
    float previousDrive = 1.0f;
    float unityKnob = 0.5f;
    bool takesKnob = false;
};
} // namespace Vantor::UserModels
