#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace Vantor::Filters
{
// One biquad per channel sharing one coefficient set, computed exactly as the
// framework's IIR filter computes it (transposed direct form II, the same
// operations in the same order, tiny states snapped to zero after each
// block), so swapping one for the other changes no sample.
//
// A biquad spends most of its time waiting on its own feedback, so channels
// are run two at a time in one loop: the second channel's arithmetic fills
// the first one's wait and a stereo block costs little more than a mono one.
//
// Like the framework's filter, a bypassed context passes the input but still
// runs the state, and coefficient sets that are not second order (which no
// stage gives it) leave the audio untouched.
class MultiChannelBiquad
{
public:
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    MultiChannelBiquad() : state (new Coefficients()) {}

    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        channelStates.assign (spec.numChannels, {});
    }

    void reset() noexcept
    {
        for (auto& channelState : channelStates)
            channelState = {};
    }

    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
    {
        if (state == nullptr || state->getFilterOrder() != 2)
            return;

        const auto& block = context.getOutputBlock();
        const auto channels = juce::jmin (block.getNumChannels(), channelStates.size());
        const auto numSamples = block.getNumSamples();
        const auto* coefficients = state->getRawCoefficients();
        const Section section { coefficients[0], coefficients[1], coefficients[2], coefficients[3], coefficients[4] };
        const auto bypassed = context.isBypassed;

        size_t channel = 0;
        for (; channel + 1 < channels; channel += 2)
            runPair (section, block.getChannelPointer (channel), block.getChannelPointer (channel + 1),
                     channelStates[channel], channelStates[channel + 1], numSamples, bypassed);

        if (channel < channels)
            runSingle (section, block.getChannelPointer (channel), channelStates[channel], numSamples, bypassed);
    }

    // Assigned in place (`*filter.state = ...`), so updates never allocate.
    Coefficients::Ptr state;

private:
    struct Section
    {
        float b0, b1, b2, a1, a2;
    };

    using ChannelState = std::array<float, 2>;

    static void snapToZero (float& value) noexcept
    {
        juce::dsp::util::snapToZero (value);
    }

    static void store (ChannelState& channelState, float lv1, float lv2) noexcept
    {
        snapToZero (lv1);
        snapToZero (lv2);
        channelState = { lv1, lv2 };
    }

    static void runSingle (const Section& s, float* samples, ChannelState& channelState, size_t numSamples, bool bypassed) noexcept
    {
        auto lv1 = channelState[0], lv2 = channelState[1];
        for (size_t i = 0; i < numSamples; ++i)
        {
            const auto input = samples[i];
            const auto output = (input * s.b0) + lv1;
            samples[i] = bypassed ? input : output;
            lv1 = (input * s.b1) - (output * s.a1) + lv2;
            lv2 = (input * s.b2) - (output * s.a2);
        }
        store (channelState, lv1, lv2);
    }

    static void runPair (const Section& s, float* left, float* right, ChannelState& leftState, ChannelState& rightState,
                         size_t numSamples, bool bypassed) noexcept
    {
        auto l1 = leftState[0], l2 = leftState[1];
        auto r1 = rightState[0], r2 = rightState[1];
        for (size_t i = 0; i < numSamples; ++i)
        {
            const auto leftInput = left[i];
            const auto rightInput = right[i];
            const auto leftOutput = (leftInput * s.b0) + l1;
            const auto rightOutput = (rightInput * s.b0) + r1;
            left[i] = bypassed ? leftInput : leftOutput;
            right[i] = bypassed ? rightInput : rightOutput;
            l1 = (leftInput * s.b1) - (leftOutput * s.a1) + l2;
            r1 = (rightInput * s.b1) - (rightOutput * s.a1) + r2;
            l2 = (leftInput * s.b2) - (leftOutput * s.a2);
            r2 = (rightInput * s.b2) - (rightOutput * s.a2);
        }
        store (leftState, l1, l2);
        store (rightState, r1, r2);
    }

    std::vector<ChannelState> channelStates;
};
} // namespace Vantor::Filters
