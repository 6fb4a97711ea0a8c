#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <thread>

namespace Vantor
{
// Downward expander in front of the pedals and the amp: an RMS detector feeds
// an attack/release envelope, and below the threshold the signal is lowered
// by (envelope / threshold)^(ratio - 1). Every processed sample is reported
// to the listeners, so the editor can show whether the gate is closing.
//
// Listeners are registered from the message thread while the audio thread
// notifies. The audio thread never locks or waits: registration lives in a
// fixed set of atomic slots, and removeListener waits (on the caller's
// thread) until the notification pass that might still see the listener has
// finished, so a removed listener can be destroyed straight away.
template <typename SampleType>
class NoiseGate
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        // Called on the audio thread for every sample and channel: keep it cheap
        // (store the state, repaint asynchronously).
        virtual void gateStateChanged (NoiseGate& gate, bool isClosed) = 0;
    };

    static constexpr int maximumListeners = 16;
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
    void process (const juce::dsp::ProcessContextReplacing<SampleType>& context) noexcept;

    // Whether the gate was closing at the last sample of the last processed
    // block; any thread may poll it (the editor's lamp does, on its timer).
    bool isClosed() const noexcept { return closed.load (std::memory_order_relaxed); }

    // One step of the gate on one channel, without notifying anybody.
    SampleType processSample (int channel, SampleType input) noexcept;

    // Returns false when the listener could not be registered because every
    // slot is taken. Adding a registered listener again changes nothing.
    bool addListener (Listener* listener);

    // After this returns the audio thread no longer calls the listener. May be
    // called from inside gateStateChanged on the audio thread.
    void removeListener (Listener* listener);

private:
    struct Slot
    {
        std::atomic<Listener*> listener { nullptr };
        std::atomic<std::uint32_t> registration { 0 };
    };

    // The slots in last-registered-first order, taken once per block.
    struct NotificationOrder
    {
        std::array<int, maximumListeners> slotIndices {};
        int size = 0;
    };

    SampleType step (int channel, SampleType input, bool& isClosed) noexcept;
    NotificationOrder takeNotificationOrder() const noexcept;
    void notify (const NotificationOrder& order, bool isClosed) noexcept;
    void waitUntilNotificationPassEnds() const noexcept;

    SampleType threshold {}, thresholdInverse {}, currentRatio = initialRatio;
    juce::dsp::BallisticsFilter<SampleType> envelopeFilter, rmsFilter;
    double sampleRate = 44100.0;
    size_t preparedChannels = 0;
    SampleType thresholdDb = initialThresholdDb, ratio = initialRatio,
               attackMs = initialAttackMs, releaseMs = initialReleaseMs;

    std::array<Slot, maximumListeners> slots;
    std::atomic<std::uint32_t> nextRegistration { 1 };
    // Odd while the audio thread is inside a notification pass.
    std::atomic<std::uint64_t> notificationPasses { 0 };
    std::atomic<std::thread::id> notifyingThread {};
    std::atomic<bool> closed { true };
};
} // namespace Vantor
