#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <optional>

// An external response's path handed from the audio thread to the worker
// without a lock or an allocation: the audio thread copies the text into
// fixed storage under a sequence count (odd while it writes), the worker
// copies it out and keeps it only if the count did not move meanwhile. One
// thread offers, one takes; a newer offer replaces one not yet taken.
class ExternalPathOffer
{
public:
    // Far beyond any real path; a longer one is not offered.
    static constexpr int capacityBytes = 4096;

    // Audio thread. Returns whether the path was offered.
    bool offer (const juce::String& path) noexcept
    {
        // The framework keeps its text as UTF-8: reading it copies nothing.
        const auto length = (int) path.getNumBytesAsUTF8();
        if (length == 0 || length > capacityBytes)
            return false;

        const auto* text = path.toRawUTF8();
        sequence.fetch_add (1, std::memory_order_acq_rel);
        for (int i = 0; i < length; ++i)
            bytes[(size_t) i].store (text[i], std::memory_order_relaxed);
        storedBytes.store (length, std::memory_order_relaxed);
        sequence.fetch_add (1, std::memory_order_release);
        waiting.store (true, std::memory_order_release);
        return true;
    }

    // The worker: the path offered since the last call, if any.
    std::optional<juce::String> take()
    {
        if (! waiting.exchange (false, std::memory_order_acq_rel))
            return std::nullopt;

        constexpr int attempts = 64;
        juce::HeapBlock<char> copy ((size_t) capacityBytes);
        for (int attempt = 0; attempt < attempts; ++attempt)
        {
            const auto before = sequence.load (std::memory_order_acquire);
            if ((before & 1u) == 0)
            {
                const auto length = storedBytes.load (std::memory_order_relaxed);
                for (int i = 0; i < length; ++i)
                    copy[i] = bytes[(size_t) i].load (std::memory_order_relaxed);
                std::atomic_thread_fence (std::memory_order_acquire);
                if (sequence.load (std::memory_order_relaxed) == before)
                    return juce::String::fromUTF8 (copy.get(), length);
            }
            juce::Thread::yield();
        }
        // Still being written: the next pass takes it.
        waiting.store (true, std::memory_order_release);
        return std::nullopt;
    }

private:
    std::atomic<juce::uint32> sequence { 0 };
    std::atomic<int> storedBytes { 0 };
    std::atomic<bool> waiting { false };
    std::array<std::atomic<char>, (size_t) capacityBytes> bytes {};
};
