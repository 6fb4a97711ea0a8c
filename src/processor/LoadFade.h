#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>

namespace Vantor
{
// The output's dip around a whole-state change (a preset, a restored state,
// an A/B or undo step). Such a change moves dozens of parameters at once,
// while filters, network states, gain ramps and the cabinet's next response
// still hold or follow the old settings at their own pace: heard straight
// away, the mix of old and new burst up to 8 dB above either sound. So the
// output fades to silence on the old settings, the new ones are taken over
// with their ramps skipped and given a moment to settle, then it fades in.
// A guitarist hears a short gap (under 30 ms, no click) rather than a burst.
//
// Threads: beginChange / endChange on whichever thread replaces the state
// (message or host thread); everything else on the audio thread, which
// never waits for the other.
class LoadFade
{
public:
    static constexpr double fadeOutSeconds = 0.005;
    // How long the new settings play unheard: long enough for the tone
    // filters and the networks to forget the old sound (10 ms was too short:
    // they still sat a little above the new sound after some changes), short
    // enough to feel instant. A cabinet response still being read is waited for up to
    // longestHoldSeconds (a busy worker); heard late, the old response would
    // play on the new levels.
    static constexpr double longestSettleSeconds = 0.02;
    static constexpr double fadeInSeconds = 0.015;
    // The longest the output stays silent while a change is still being
    // written (the audio thread then takes what is there).
    static constexpr double longestHoldSeconds = 0.1;

    void prepare (double sampleRate) noexcept;
    // Back to playing at full level, nothing pending; until a block has
    // played, a change is taken over at once without a fade (nothing is
    // heard yet: a render loads its preset before its first sample).
    void reset() noexcept;

    void beginChange() noexcept;
    void endChange() noexcept;

    struct ScopedChange
    {
        explicit ScopedChange (LoadFade& fadeToUse) noexcept : fade (fadeToUse) { fade.beginChange(); }
        ~ScopedChange() { fade.endChange(); }
        LoadFade& fade;
    };

    enum class Action
    {
        keepSettings,  // hold the settings the output plays (fading out)
        applySettings, // apply any changed settings as usual
        applyAndSettle // apply every setting now, ramps skipped: the output is silent
    };

    // Called at the start of every block, before the settings are read.
    Action startBlock() noexcept;
    // Applies the fade to the processed block and moves on by its length;
    // stillArriving: something the new settings asked for (a cabinet's
    // response) is not there yet.
    void process (const juce::dsp::AudioBlock<float>& block, bool stillArriving) noexcept;

    bool isFading() const noexcept { return phase != Phase::playing; }
    // Whether nothing of the coming block is heard before it reaches the
    // new settings (so what they bring may start at once).
    bool isSilent() const noexcept { return phase == Phase::silent || phase == Phase::settling; }

private:
    enum class Phase
    {
        playing,
        fadingOut,
        silent,
        settling,
        fadingIn
    };

    std::atomic<int> changesUnderWay { 0 };
    std::atomic<unsigned int> changesBegun { 0 };
    unsigned int changesSeen = 0;

    Phase phase = Phase::playing;
    bool played = false;
    float gain = 1.0f;
    int fadeOutSamples = 1, settleSamples = 1, longestSettleSamples = 1, fadeInSamples = 1, longestHoldSamples = 1;
    int samplesInPhase = 0;
};
} // namespace Vantor
