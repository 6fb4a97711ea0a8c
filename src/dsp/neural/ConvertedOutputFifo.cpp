#include "ConvertedOutputFifo.h"

#include <algorithm>
#include <cstring>

namespace Vantor
{
void ConvertedOutputFifo::prepare (int channels, int latencySamples, int maximumBlockSamples)
{
    channels = std::max (0, channels);
    samples.setSize (channels, latencySamples + maximumBlockSamples + slackSamples, false, true, false);
    samples.clear();
    pending.assign ((size_t) channels, latencySamples);
    held.assign ((size_t) channels, 0.0f);
}

void ConvertedOutputFifo::push (int channel, const float* source, int count) noexcept
{
    auto& waiting = pending[(size_t) channel];
    const auto accepted = std::min (count, samples.getNumSamples() - waiting);
    if (accepted > 0)
    {
        std::memcpy (samples.getWritePointer (channel) + waiting, source, sizeof (float) * (size_t) accepted);
        waiting += accepted;
    }
}

void ConvertedOutputFifo::pop (int channel, float* destination, int count) noexcept
{
    auto& waiting = pending[(size_t) channel];
    auto& last = held[(size_t) channel];
    auto* fifo = samples.getWritePointer (channel);
    const auto taken = std::min (count, waiting);
    if (taken > 0)
    {
        std::memcpy (destination, fifo, sizeof (float) * (size_t) taken);
        last = destination[taken - 1];
        waiting -= taken;
        std::memmove (fifo, fifo + taken, sizeof (float) * (size_t) waiting);
    }
    for (int i = taken; i < count; ++i)
        destination[i] = last;
}
} // namespace Vantor
