#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

namespace Vantor
{
// Hands samples from one writer thread to one reader thread without locks.
// The storage is sized once on construction; neither side ever allocates.
// When the reader falls behind, the writer drops what does not fit rather
// than overwrite samples the reader may be copying.
class SampleFifo
{
public:
    // Rounded up to a power of two so positions wrap with a mask.
    explicit SampleFifo (size_t minimumCapacity)
        : storage (roundUpToPowerOfTwo (minimumCapacity)), mask (storage.size() - 1)
    {
    }

    size_t getCapacity() const noexcept { return storage.size(); }

    // Writer side. Returns how many of the samples fitted.
    size_t push (const float* samples, size_t count) noexcept
    {
        const auto write = writePosition.load (std::memory_order_relaxed);
        const auto read = readPosition.load (std::memory_order_acquire);
        const auto accepted = std::min (count, storage.size() - (write - read));

        for (size_t i = 0; i < accepted; ++i)
            storage[(write + i) & mask] = samples[i];

        writePosition.store (write + accepted, std::memory_order_release);
        return accepted;
    }

    // Reader side. Returns how many samples were copied into destination.
    size_t pop (float* destination, size_t maximumCount) noexcept
    {
        const auto read = readPosition.load (std::memory_order_relaxed);
        const auto write = writePosition.load (std::memory_order_acquire);
        const auto available = std::min (maximumCount, write - read);

        for (size_t i = 0; i < available; ++i)
            destination[i] = storage[(read + i) & mask];

        readPosition.store (read + available, std::memory_order_release);
        return available;
    }

    // Reader side: forgets everything written so far.
    void discardAll() noexcept
    {
        readPosition.store (writePosition.load (std::memory_order_acquire), std::memory_order_release);
    }

    // Either side; exact only for the reader.
    size_t getNumReady() const noexcept
    {
        return writePosition.load (std::memory_order_acquire) - readPosition.load (std::memory_order_acquire);
    }

private:
    static size_t roundUpToPowerOfTwo (size_t value) noexcept
    {
        size_t capacity = 1;
        while (capacity < value)
            capacity <<= 1;
        return capacity;
    }

    std::vector<float> storage;
    const size_t mask;
    // Running totals; only their difference and low bits are ever used, so
    // wrapping around is harmless.
    std::atomic<size_t> writePosition { 0 }, readPosition { 0 };
};
} // namespace Vantor
