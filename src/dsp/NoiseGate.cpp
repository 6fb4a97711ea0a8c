#include "NoiseGate.h"

namespace Vantor
{
namespace
{
// A threshold this low means "no threshold": the gate never attenuates a
// signal, and silence stays silence instead of 0 * infinity.
constexpr float noThresholdDb = -200.0f;

// The audio thread only ever touches these; a lock inside them would defeat
// the point of the slot design.
static_assert (std::atomic<std::thread::id>::is_always_lock_free);
static_assert (std::atomic<std::uint64_t>::is_always_lock_free);
} // namespace

template <typename SampleType>
NoiseGate<SampleType>::NoiseGate()
{
    update();
    rmsFilter.setLevelCalculationType (juce::dsp::BallisticsFilterLevelCalculationType::RMS);
    rmsFilter.setAttackTime (rmsAttackMs);
    rmsFilter.setReleaseTime (rmsReleaseMs);
}

template <typename SampleType>
void NoiseGate<SampleType>::setThreshold (SampleType newThresholdDb) noexcept
{
    thresholdDb = newThresholdDb;
    update();
}

template <typename SampleType>
void NoiseGate<SampleType>::setRatio (SampleType newRatio) noexcept
{
    ratio = newRatio;
    update();
}

template <typename SampleType>
void NoiseGate<SampleType>::setAttack (SampleType newAttackMs) noexcept
{
    attackMs = newAttackMs;
    update();
}

template <typename SampleType>
void NoiseGate<SampleType>::setRelease (SampleType newReleaseMs) noexcept
{
    releaseMs = newReleaseMs;
    update();
}

template <typename SampleType>
void NoiseGate<SampleType>::update() noexcept
{
    threshold = thresholdDb > static_cast<SampleType> (noThresholdDb)
                    ? std::pow (static_cast<SampleType> (10), thresholdDb / static_cast<SampleType> (20))
                    : SampleType();
    thresholdInverse = threshold > SampleType() ? static_cast<SampleType> (1) / threshold : SampleType();

    // A ratio below 1 would turn the expander into a booster of silence
    // (0 to a negative power); it is held at "no expansion" instead.
    currentRatio = juce::jmax (static_cast<SampleType> (1), ratio);

    envelopeFilter.setAttackTime (juce::jmax (SampleType(), attackMs));
    envelopeFilter.setReleaseTime (juce::jmax (SampleType(), releaseMs));
}

template <typename SampleType>
void NoiseGate<SampleType>::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    preparedChannels = spec.numChannels;
    rmsFilter.prepare (spec);
    envelopeFilter.prepare (spec);
    update();
    reset();
}

template <typename SampleType>
void NoiseGate<SampleType>::reset() noexcept
{
    rmsFilter.reset();
    envelopeFilter.reset();
}

template <typename SampleType>
SampleType NoiseGate<SampleType>::processSample (int channel, SampleType input) noexcept
{
    bool isClosed = false;
    return step (channel, input, isClosed);
}

template <typename SampleType>
SampleType NoiseGate<SampleType>::step (int channel, SampleType input, bool& isClosed) noexcept
{
    auto envelope = rmsFilter.processSample (channel, input);
    envelope = envelopeFilter.processSample (channel, envelope);

    isClosed = ! (envelope > threshold);
    if (! isClosed)
        return input;

    return input * std::pow (envelope * thresholdInverse, currentRatio - static_cast<SampleType> (1));
}

template <typename SampleType>
void NoiseGate<SampleType>::process (const juce::dsp::ProcessContextReplacing<SampleType>& context) noexcept
{
    if (context.isBypassed)
        return;

    auto& block = context.getOutputBlock();
    // Channels the detectors were not prepared for pass untouched.
    const auto numChannels = juce::jmin (block.getNumChannels(), preparedChannels);
    const auto numSamples = block.getNumSamples();

    notifyingThread.store (std::this_thread::get_id());
    notificationPasses.fetch_add (1); // odd: removeListener must wait for us

    const auto order = takeNotificationOrder();
    bool isClosed = closed.load (std::memory_order_relaxed);

    for (size_t channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = block.getChannelPointer (channel);

        for (size_t i = 0; i < numSamples; ++i)
        {
            samples[i] = step ((int) channel, samples[i], isClosed);
            notify (order, isClosed);
        }
    }

    closed.store (isClosed, std::memory_order_relaxed);

    notificationPasses.fetch_add (1);
}

template <typename SampleType>
typename NoiseGate<SampleType>::NotificationOrder NoiseGate<SampleType>::takeNotificationOrder() const noexcept
{
    NotificationOrder order;
    std::array<std::uint32_t, maximumListeners> registrations {};

    for (int index = 0; index < maximumListeners; ++index)
    {
        if (slots[(size_t) index].listener.load() == nullptr)
            continue;

        // Insertion sort, newest registration first.
        const auto registration = slots[(size_t) index].registration.load();
        auto position = order.size++;
        while (position > 0 && registrations[(size_t) position - 1] < registration)
        {
            registrations[(size_t) position] = registrations[(size_t) position - 1];
            order.slotIndices[(size_t) position] = order.slotIndices[(size_t) position - 1];
            --position;
        }
        registrations[(size_t) position] = registration;
        order.slotIndices[(size_t) position] = index;
    }

    return order;
}

template <typename SampleType>
void NoiseGate<SampleType>::notify (const NotificationOrder& order, bool isClosed) noexcept
{
    // Each slot is read again for every call, so a listener removed during the
    // block (even from inside its own callback) is not called again.
    for (int i = 0; i < order.size; ++i)
        if (auto* listener = slots[(size_t) order.slotIndices[(size_t) i]].listener.load (std::memory_order_acquire))
            listener->gateStateChanged (*this, isClosed);
}

template <typename SampleType>
bool NoiseGate<SampleType>::addListener (Listener* listener)
{
    if (listener == nullptr)
        return false;

    for (auto& slot : slots)
        if (slot.listener.load() == listener)
            return true;

    for (auto& slot : slots)
    {
        if (slot.listener.load() != nullptr)
            continue;

        // The slot is still empty, so the audio thread ignores it while the
        // registration number is written; the listener becomes visible last.
        slot.registration.store (nextRegistration.fetch_add (1));
        Listener* expected = nullptr;
        if (slot.listener.compare_exchange_strong (expected, listener))
            return true;
    }

    return false;
}

template <typename SampleType>
void NoiseGate<SampleType>::removeListener (Listener* listener)
{
    if (listener == nullptr)
        return;

    bool removed = false;
    for (auto& slot : slots)
    {
        auto* expected = listener;
        removed = slot.listener.compare_exchange_strong (expected, nullptr) || removed;
    }

    if (removed)
        waitUntilNotificationPassEnds();
}

template <typename SampleType>
void NoiseGate<SampleType>::waitUntilNotificationPassEnds() const noexcept
{
    const auto pass = notificationPasses.load();
    if ((pass & 1u) == 0)
        return;

    // Removal from inside a callback: the pass is our own and cannot end while
    // we wait. The slot is already empty, so nothing calls the listener again.
    if (notifyingThread.load() == std::this_thread::get_id())
        return;

    while (notificationPasses.load() == pass)
        std::this_thread::yield();
}

template class NoiseGate<float>;
} // namespace Vantor
