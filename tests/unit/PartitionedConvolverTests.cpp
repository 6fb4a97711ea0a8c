#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

#include "dsp/convolution/PartitionedConvolver.h"
#include "support/HeapCounter.h"

namespace
{
std::vector<float> noise (int length, juce::int64 seed, float gain = 1.0f)
{
    juce::Random random (seed);
    std::vector<float> samples ((size_t) length);
    for (auto& sample : samples)
        sample = gain * (2.0f * random.nextFloat() - 1.0f);
    return samples;
}

// A decaying response, as a cabinet's is, so late errors are not hidden by a
// loud tail.
std::vector<float> decayingResponse (int length, juce::int64 seed)
{
    auto response = noise (length, seed);
    for (size_t i = 0; i < response.size(); ++i)
        response[i] *= std::exp (-3.0f * (float) i / (float) length);
    return response;
}

double directOutput (const std::vector<float>& input, const std::vector<float>& response, int at)
{
    double sum = 0.0;
    for (int tap = 0; tap < (int) response.size() && tap <= at; ++tap)
        sum += (double) response[(size_t) tap] * (double) input[(size_t) (at - tap)];
    return sum;
}

// Feeds the input in blocks whose sizes follow the pattern, again and again.
std::vector<float> convolveInBlocks (Vantor::PartitionedConvolver& convolver, const std::vector<float>& input,
                                     const std::vector<int>& blockSizes)
{
    std::vector<float> output (input.size());
    size_t position = 0;
    for (size_t block = 0; position < input.size(); ++block)
    {
        const auto count = std::min ((size_t) blockSizes[block % blockSizes.size()], input.size() - position);
        convolver.process (input.data() + position, output.data() + position, (int) count);
        position += count;
    }
    return output;
}
} // namespace

TEST (PartitionedConvolver, EqualsDirectConvolutionForAnyLengthAndAnyBlocks)
{
    // Lengths around every partition edge, and a long response; blocks of one
    // sample, of the partitions' sizes, odd ones and a host's long block.
    const int lengths[] = { 1, 2, 63, 64, 65, 511, 512, 513, 4095, 4097, 4160, 40000 };
    const std::vector<int> blockPatterns[] = { { 1 }, { 64 }, { 37, 500, 3, 129 }, { 4096 }, { 10000 } };

    for (const auto length : lengths)
    {
        const auto response = decayingResponse (length, length);
        const auto input = noise (length + 9000, 7 * length);

        // Every output sample early on, then a spread of them to the end.
        std::vector<std::pair<int, double>> expected;
        for (int at = 0; at < (int) input.size(); at += (at < 5000 ? 1 : 61))
            expected.emplace_back (at, directOutput (input, response, at));

        Vantor::PartitionedConvolver convolver (response.data(), length);
        for (const auto& pattern : blockPatterns)
        {
            SCOPED_TRACE (testing::Message() << "length " << length << ", first block " << pattern.front());
            convolver.reset();
            const auto output = convolveInBlocks (convolver, input, pattern);

            double worst = 0.0, peak = 0.0;
            for (const auto& [at, value] : expected)
            {
                worst = std::max (worst, std::abs (value - (double) output[(size_t) at]));
                peak = std::max (peak, std::abs (value));
            }
            EXPECT_LT (worst, 2e-6 * std::max (1.0, peak)) << "peak " << peak;
        }
    }
}

TEST (PartitionedConvolver, InPlaceResetAndEmptyResponses)
{
    const auto response = decayingResponse (1000, 3);
    const auto input = noise (5000, 4);
    Vantor::PartitionedConvolver convolver (response.data(), (int) response.size());
    const auto separate = convolveInBlocks (convolver, input, { 100 });

    // After a reset the same input gives the same output, in place too.
    convolver.reset();
    auto inPlace = input;
    for (size_t position = 0; position < inPlace.size(); position += 100)
        convolver.process (inPlace.data() + position, inPlace.data() + position, 100);
    EXPECT_EQ (inPlace, separate);

    Vantor::PartitionedConvolver empty (nullptr, 0);
    auto output = input;
    empty.process (input.data(), output.data(), (int) input.size());
    EXPECT_EQ (output, std::vector<float> (input.size(), 0.0f));
}

TEST (PartitionedConvolver, ProcessingNeverAllocates)
{
    if (! HeapCounter::isCounting())
        GTEST_SKIP() << "the allocation functions are the sanitizer's here";

    // Every transform size in use, at block sizes that meet every boundary.
    const auto response = decayingResponse (48000, 5);
    Vantor::PartitionedConvolver convolver (response.data(), (int) response.size());
    const auto input = noise (20000, 6);
    std::vector<float> output (input.size());

    const HeapCounter::Scope scope;
    for (const auto blockSize : { 1, 64, 333, 4096 })
        for (size_t position = 0; position + (size_t) blockSize <= input.size(); position += (size_t) blockSize)
            convolver.process (input.data() + position, output.data() + position, blockSize);
    convolver.reset();
    EXPECT_EQ (scope.allocations(), 0u);
}
