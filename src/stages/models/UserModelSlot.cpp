#include "UserModelSlot.h"

#include <cmath>

void UserModelSlot::prepare (const juce::dsp::ProcessSpec& spec)
{
    builtIn.prepare (spec);
    preparedChannels = (int) spec.numChannels;
    preparedBlock = juce::jmax (1, (int) spec.maximumBlockSize);
    scratch.setSize (juce::jmax (1, preparedChannels), preparedBlock);
    fadeLength = juce::jmax (1, (int) std::lround (crossfadeSeconds * spec.sampleRate));
    fading = false;
    previous.reset();
    leaving.reset();
    preparedRate = spec.sampleRate;
}

void UserModelSlot::prepareUserModel()
{
    // Models are made for this rate and held to the built-in model's latency
    // from here on; the one that plays is made again now, and anything made
    // for the old configuration is dropped.
    loader.setProcessing (preparedRate, preparedBlock, juce::jmax (1, preparedChannels),
                          builtIn.getLatencySamples());
    loader.discardPending();
    current = loader.makeCurrentNow();
}

int UserModelSlot::getLatencySamples() const
{
    // What the loader made ready last, whether or not a block has taken it
    // over yet, so the processor can tell the host as soon as it is ready.
    return juce::jmax (builtIn.getLatencySamples(), loader.getStatus().latencySamples);
}

bool UserModelSlot::waitUntilIdle (int timeoutMilliseconds)
{
    if (! loader.waitForRequested (timeoutMilliseconds))
        return false;
    takeOver (false);
    fading = false;
    previous.reset();
    return true;
}

void UserModelSlot::takeOver (bool fade) noexcept
{
    // A model let go of earlier waits here until the worker's tray has room.
    if (leaving != nullptr && ! loader.tryRetire (leaving))
        return;
    // One swap at a time: the next waits for this crossfade to end.
    if (fading)
        return;

    const auto generation = loader.getGeneration();
    loader.tryTakeOver ([&] (UserModelLoader::Handover& handover)
    {
        if (handover.generation != generation)
        {
            leaving = std::move (handover.engine); // made for another rate: never played
            return;
        }
        if (handover.builtIn && current == nullptr)
            return;
        fadingFromBuiltIn = current == nullptr;
        previous = std::move (current);
        current = std::move (handover.engine);
        fading = fade;
        fadePosition = 0;
        if (! fade)
            leaving = std::move (previous);
    });
}

void UserModelSlot::runSource (Vantor::UserModels::ModelEngine* engine, const juce::dsp::AudioBlock<float>& block,
                              bool bypassed) noexcept
{
    if (engine == nullptr)
    {
        juce::dsp::ProcessContextReplacing<float> context (const_cast<juce::dsp::AudioBlock<float>&> (block));
        context.isBypassed = bypassed;
        builtIn.process (context);
        return;
    }
    float* channels[16] {};
    const auto count = (int) juce::jmin (block.getNumChannels(), (size_t) 16);
    for (int channel = 0; channel < count; ++channel)
        channels[channel] = block.getChannelPointer ((size_t) channel);
    engine->process (channels, count, (int) block.getNumSamples(), conditioning.load(), bypassed);
}

void UserModelSlot::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    takeOver (true);

    // The built-in model alone: exactly as it always played.
    if (current == nullptr && ! fading)
    {
        builtIn.process (context);
        return;
    }

    auto block = context.getOutputBlock();
    const auto channels = juce::jmin ((int) block.getNumChannels(), preparedChannels);
    const auto length = (int) block.getNumSamples();
    const auto bypassed = context.isBypassed;

    for (int start = 0; start < length; start += preparedBlock)
    {
        const auto sectionLength = juce::jmin (preparedBlock, length - start);
        auto section = block.getSubBlock ((size_t) start, (size_t) sectionLength).getSubsetChannelBlock (0, (size_t) channels);
        juce::dsp::AudioBlock<float> copy (scratch.getArrayOfWritePointers(), (size_t) channels, (size_t) sectionLength);
        copy.copyFrom (section);

        const auto builtInHeard = fading && fadingFromBuiltIn;
        // The built-in network rests while a user model plays (bypassed, it
        // keeps converting and remembering its input, so it comes back warm).
        if (! builtInHeard && current != nullptr)
        {
            juce::dsp::AudioBlock<float> rest (copy);
            juce::dsp::ProcessContextReplacing<float> resting (rest);
            resting.isBypassed = true;
            if (! fading)
                builtIn.process (resting);
        }

        if (bypassed)
        {
            // Bypassed, what plays passes its input at the slot's delay (the
            // amp's owner handles its bypass before, the Faux-tin's model
            // sees it here); nothing to mix, the crossfade waits.
            runSource (current.get(), section, true);
            continue;
        }

        runSource (current.get(), section, false);
        if (! fading)
            continue;

        runSource (fadingFromBuiltIn ? nullptr : previous.get(), copy, false);
        for (int i = 0; i < sectionLength; ++i)
        {
            const auto gain = (float) juce::jmin (fadePosition + i + 1, fadeLength) / (float) fadeLength;
            for (int channel = 0; channel < channels; ++channel)
            {
                auto* to = section.getChannelPointer ((size_t) channel);
                const auto* from = copy.getChannelPointer ((size_t) channel);
                to[i] = from[i] + gain * (to[i] - from[i]);
            }
        }
        fadePosition += sectionLength;
        if (fadePosition >= fadeLength)
        {
            fading = false;
            if (previous != nullptr)
                leaving = std::move (previous);
        }
    }
}
