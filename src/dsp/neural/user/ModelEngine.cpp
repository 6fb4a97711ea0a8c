#include "ModelEngine.h"

#include <algorithm>
#include <cmath>

namespace Vantor::UserModels
{
namespace
{
constexpr int conversionSlackSamples = 64;
constexpr int maximumEngineChannels = 16;
} // namespace

float ModelEngine::driveGainFor (float knob, float knobAtUnity) noexcept
{
    // Each side of unity spans the whole range, however far the default sits
    // from the middle.
    const auto offset = std::clamp (knob, 0.0f, 1.0f) - knobAtUnity;
    const auto side = offset < 0.0f ? knobAtUnity : 1.0f - knobAtUnity;
    const auto decibels = captureDriveRangeDb * offset / side;
    return std::pow (10.0f, decibels / 20.0f);
}

std::unique_ptr<ModelEngine> ModelEngine::make (const UserModel& prototype, double hostSampleRate, int maximumBlockSize,
                                                int channels, int minimumLatencySamples, float outputGain,
                                                float knobAtUnity, float inputGain)
{
    const auto modelRate = prototype.getInfo().sampleRateHz;
    if (! (hostSampleRate > 0.0) || ! (modelRate > 0.0) || channels < 1 || channels > maximumEngineChannels
        || ! (knobAtUnity > 0.0f && knobAtUnity < 1.0f) || ! std::isfinite (inputGain) || ! (inputGain > 0.0f))
        return nullptr;

    std::unique_ptr<ModelEngine> engine (new ModelEngine());
    engine->preparedChannels = channels;
    engine->maximumBlock = std::max (1, maximumBlockSize);
    engine->outputLevel = outputGain;
    engine->inputLevel = inputGain;
    engine->takesKnob = prototype.getInfo().takesConditioning;
    engine->unityKnob = knobAtUnity;
    for (auto& model : engine->models)
    {
        model = prototype.clone();
        model->reset();
    }

    const auto upRatio = modelRate / hostSampleRate;
    const auto downRatio = hostSampleRate / modelRate;
    const auto internalCapacity = (int) std::ceil (engine->maximumBlock * upRatio) + conversionSlackSamples;
    const auto outputCapacity = engine->maximumBlock + conversionSlackSamples;
    if (! engine->inputStage.prepare (channels, hostSampleRate, upRatio, engine->maximumBlock, internalCapacity)
        || ! engine->outputStage.prepare (channels, hostSampleRate, downRatio, internalCapacity, outputCapacity))
        return nullptr;

    engine->latencySamples = std::max (measureConversionLag (hostSampleRate, upRatio, downRatio), minimumLatencySamples);
    engine->modelOutput.setSize (modelChannels, engine->inputStage.getCapacity());
    engine->convertedOutput.prepare (channels, engine->latencySamples, engine->maximumBlock);
    return engine;
}

void ModelEngine::process (float* const* channels, int numChannels, int count, float knob, bool bypassed) noexcept
{
    const auto active = std::min (numChannels, preparedChannels);
    for (int start = 0; start < count; start += maximumBlock)
    {
        const auto length = std::min (maximumBlock, count - start);
        float* section[maximumEngineChannels] {};
        for (int channel = 0; channel < active; ++channel)
        {
            section[channel] = channels[channel] + start;
            for (int i = 0; i < length; ++i)
                if (! std::isfinite (section[channel][i]))
                    section[channel][i] = 0.0f;
        }
        // Missing channels would leave their converters behind; the engine is
        // made for the block's channel count, so there are none.
        if (active < preparedChannels)
            return;

        const auto internalCount = inputStage.convert (section, length);
        if (! bypassed)
            runModels (std::min (active, modelChannels), internalCount, knob);

        const auto convertedCount = outputStage.convert (inputStage.getChannels(), internalCount);
        for (int channel = 0; channel < active; ++channel)
        {
            convertedOutput.push (channel, outputStage.getChannel (channel), convertedCount);
            convertedOutput.pop (channel, section[channel], length);
        }
    }
}

void ModelEngine::runModels (int channels, int internalCount, float knob) noexcept
{
    const auto drive = takesKnob ? 1.0f : driveGainFor (knob, unityKnob);
    const auto driveStep = internalCount > 0 ? (drive - previousDrive) / (float) internalCount : 0.0f;
    for (int channel = 0; channel < channels; ++channel)
    {
        auto* samples = inputStage.getChannel (channel);
        // Skipped at unity, so an uncalibrated model plays exactly as before.
        if (inputLevel != 1.0f)
            for (int i = 0; i < internalCount; ++i)
                samples[i] *= inputLevel;
        if (! takesKnob)
            for (int i = 0; i < internalCount; ++i)
                samples[i] *= previousDrive + driveStep * (float) (i + 1);
        auto* output = modelOutput.getWritePointer (channel);
        models[(size_t) channel]->process (samples, output, internalCount, knob);
        for (int i = 0; i < internalCount; ++i)
            samples[i] = outputLevel * output[i];
    }
    if (internalCount > 0)
        previousDrive = drive;
}
} // namespace Vantor::UserModels
