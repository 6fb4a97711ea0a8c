#pragma once

#include <juce_dsp/juce_dsp.h>

namespace Vantor
{
// The one place long blocks are cut up: calls fn (start, length) for
// consecutive sections of at most maxSectionSamples that cover numSamples in
// order. Each caller passes the length its own buffers were sized for.
// An empty block has no sections.
template <typename Index, typename Function>
void forEachSection (Index numSamples, Index maxSectionSamples, Function&& fn) noexcept
{
    jassert (maxSectionSamples > 0);
    const auto sectionLength = juce::jmax (maxSectionSamples, static_cast<Index> (1));

    for (Index start = 0; start < numSamples; start += sectionLength)
        fn (start, juce::jmin (sectionLength, static_cast<Index> (numSamples - start)));
}

// The same over a block: fn receives each section as a sub-block.
template <typename Function>
void forEachSection (const juce::dsp::AudioBlock<float>& block, size_t maxSectionSamples, Function&& fn) noexcept
{
    forEachSection (block.getNumSamples(), maxSectionSamples,
                    [&block, &fn] (size_t start, size_t length) { fn (block.getSubBlock (start, length)); });
}
} // namespace Vantor
