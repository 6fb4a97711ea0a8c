// The stages' biquad runs channels in pairs but must compute exactly what the
// framework's IIR filter computes, sample for sample, bypassed or not, as
// coefficients change and for an odd channel left over.
#include <gtest/gtest.h>

#include "core/FilterHelpers.h"

TEST (MultiChannelBiquad, ComputesExactlyWhatTheFrameworkFilterComputes)
{
    using FrameworkBiquad = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;
    using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;
    constexpr double sampleRate = 48000.0;
    constexpr int channels = 3, blockSize = 256;

    Vantor::Filters::MultiChannelBiquad ours;
    FrameworkBiquad theirs;
    Vantor::Filters::startAsPassThrough (ours);
    *theirs.state = Vantor::Filters::passThroughCoefficients;
    const juce::dsp::ProcessSpec processSpec { sampleRate, (juce::uint32) blockSize, (juce::uint32) channels };
    ours.prepare (processSpec);
    theirs.prepare (processSpec);

    juce::AudioBuffer<float> ourBuffer (channels, blockSize), theirBuffer (channels, blockSize);
    juce::Random random (7);
    for (int block = 0; block < 60; ++block)
    {
        // A new response every few blocks, a bypassed block now and then, and
        // near-silence so the states meet the snap to zero.
        if (block % 6 == 0)
        {
            const auto coefficients = block % 12 == 0
                                          ? ArrayCoefficients::makePeakFilter (sampleRate, 200.0 + 50.0 * block, 0.7, 0.25 + 0.1 * block)
                                          : ArrayCoefficients::makeHighShelf (sampleRate, 3000.0, 0.5, 3.0);
            *ours.state = coefficients;
            *theirs.state = coefficients;
        }
        const auto level = block % 10 == 9 ? 1.0e-9f : 0.5f;
        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < blockSize; ++i)
                ourBuffer.setSample (channel, i, level * (random.nextFloat() - 0.5f));
        if (block % 4 == 1) // identical channels as well as different ones
            ourBuffer.copyFrom (1, 0, ourBuffer, 0, 0, blockSize);
        theirBuffer.makeCopyOf (ourBuffer);

        const auto length = (size_t) (block % 5 == 2 ? 37 : blockSize);
        auto ourBlock = juce::dsp::AudioBlock<float> (ourBuffer).getSubBlock (0, length);
        auto theirBlock = juce::dsp::AudioBlock<float> (theirBuffer).getSubBlock (0, length);
        juce::dsp::ProcessContextReplacing<float> ourContext (ourBlock), theirContext (theirBlock);
        ourContext.isBypassed = theirContext.isBypassed = block % 7 == 3;
        ours.process (ourContext);
        theirs.process (theirContext);

        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (ourBuffer.getSample (channel, i), theirBuffer.getSample (channel, i))
                    << "block " << block << ", channel " << channel << ", sample " << i;
    }
}
