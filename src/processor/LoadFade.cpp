#include "LoadFade.h"

namespace Vantor
{
namespace
{
int samplesFor (double seconds, double sampleRate) noexcept
{
    return juce::jmax (1, juce::roundToInt (seconds * sampleRate));
}
} // namespace

void LoadFade::prepare (double sampleRate) noexcept
{
    fadeOutSamples = samplesFor (fadeOutSeconds, sampleRate);
    // The settings settle for the longest settle time: 10 ms left the
    // networks and tone filters a little above the new sound after some changes.
    settleSamples = samplesFor (longestSettleSeconds, sampleRate);
    longestSettleSamples = samplesFor (longestSettleSeconds, sampleRate);
    fadeInSamples = samplesFor (fadeInSeconds, sampleRate);
    longestHoldSamples = samplesFor (longestHoldSeconds, sampleRate);
    reset();
}

void LoadFade::reset() noexcept
{
    phase = Phase::playing;
    played = false;
    gain = 1.0f;
    samplesInPhase = 0;
    changesSeen = changesBegun.load();
}

void LoadFade::beginChange() noexcept
{
    changesUnderWay.fetch_add (1);
    changesBegun.fetch_add (1);
}

void LoadFade::endChange() noexcept
{
    changesUnderWay.fetch_sub (1);
}

LoadFade::Action LoadFade::startBlock() noexcept
{
    const auto begun = changesBegun.load();
    if (begun != changesSeen)
    {
        changesSeen = begun;
        // Nothing heard yet: the new settings simply play from the start.
        if (! played)
            return Action::applySettings;

        if (phase == Phase::playing || phase == Phase::fadingIn)
            phase = Phase::fadingOut;
        else if (phase == Phase::settling)
            phase = Phase::silent; // still silent: take the newer change over
        samplesInPhase = 0;
    }

    switch (phase)
    {
        case Phase::fadingOut:
            return Action::keepSettings;
        case Phase::silent:
            // A change still being written waits (boundedly), so the
            // settings are taken over whole rather than half old, half new.
            if (changesUnderWay.load() > 0 && samplesInPhase < longestHoldSamples)
                return Action::keepSettings;
            phase = Phase::settling;
            samplesInPhase = 0;
            return Action::applyAndSettle;
        case Phase::playing:
        case Phase::settling:
        case Phase::fadingIn:
            break;
    }
    return Action::applySettings;
}

void LoadFade::process (const juce::dsp::AudioBlock<float>& block, bool stillArriving) noexcept
{
    const auto numSamples = (int) block.getNumSamples();
    const auto numChannels = block.getNumChannels();
    if (numSamples == 0)
        return;

    if (phase == Phase::playing)
    {
        played = true;
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        switch (phase)
        {
            case Phase::fadingOut:
                gain = juce::jmax (0.0f, gain - 1.0f / (float) fadeOutSamples);
                if (gain <= 0.0f)
                {
                    phase = Phase::silent;
                    samplesInPhase = 0;
                }
                break;
            case Phase::silent:
                ++samplesInPhase;
                break;
            case Phase::settling:
                ++samplesInPhase;
                // A response still being read is waited for (a busy worker
                // may take longer than usual, up to the longest hold): heard
                // late, the old one would play on the new settings' levels.
                if (samplesInPhase >= settleSamples && (! stillArriving || samplesInPhase >= longestHoldSamples))
                    phase = Phase::fadingIn;
                break;
            case Phase::fadingIn:
                gain = juce::jmin (1.0f, gain + 1.0f / (float) fadeInSamples);
                if (gain >= 1.0f)
                    phase = Phase::playing;
                break;
            case Phase::playing:
                break;
        }

        for (size_t channel = 0; channel < numChannels; ++channel)
            block.getChannelPointer (channel)[i] *= gain;
    }
}
} // namespace Vantor
