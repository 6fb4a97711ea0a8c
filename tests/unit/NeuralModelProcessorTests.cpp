#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "dsp/neural/NeuralModelProcessor.h"
#include "support/AllocationCounter.h"
#include "support/StageSupport.h"

namespace
{
constexpr int hidden = LstmLayer::hiddenSize;
constexpr int gateRows = 4 * hidden;
constexpr int maximumBlock = 512;

using Tensors = TestSupport::LstmModelTensors;

// All zero: every gate sum is 0, so c and h stay 0 and the output is the
// skip connection alone, exactly the input.
std::string passThroughModel() { return Tensors().toText(); }

std::string randomModel (unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> wide (-1.0f, 1.0f), narrow (-0.25f, 0.25f);
    Tensors tensors;
    for (auto& row : tensors.weightIh)
        for (auto& value : row)
            value = wide (generator);
    for (auto& row : tensors.weightHh)
        for (auto& value : row)
            value = narrow (generator);
    for (auto* vector : { &tensors.biasIh, &tensors.biasHh, &tensors.linearWeight })
        for (auto& value : *vector)
            value = wide (generator) * 0.5f;
    tensors.linearBias = 0.05f;
    return tensors.toText();
}

// Output = input + (almost exactly) the conditioning value: the forget gate is
// shut (sigmoid(-100) is exactly 0) so nothing is remembered, input and output
// gates are fully open, and the candidate sees 0.01 * conditioning, where tanh
// is linear to 3e-5 relative. The dense layer scales the 32 units back up.
std::string conditioningFollowerModel()
{
    Tensors tensors;
    for (int k = 0; k < hidden; ++k)
    {
        tensors.biasIh[(size_t) k] = 60.0f; // input gate, split over both bias vectors
        tensors.biasHh[(size_t) k] = 40.0f;
        tensors.biasIh[(size_t) (hidden + k)] = -100.0f; // forget gate
        tensors.weightIh[(size_t) (2 * hidden + k)][1] = 0.01f; // candidate <- conditioning
        tensors.biasHh[(size_t) (3 * hidden + k)] = 100.0f; // output gate
        tensors.linearWeight[(size_t) k] = 1.0f / (0.01f * hidden);
    }
    return tensors.toText();
}

using Signal = std::vector<std::vector<float>>;

Signal makeSines (int channels, int length, double sampleRate)
{
    Signal signal ((size_t) channels, std::vector<float> ((size_t) length));
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < length; ++i)
            signal[(size_t) channel][(size_t) i] =
                (float) ((0.5 - 0.1 * channel) * std::sin (2.0 * M_PI * (110.0 * (channel + 1)) * i / sampleRate));
    return signal;
}

NeuralModelProcessor& prepare (NeuralModelProcessor& processor, double sampleRate, int channels, const std::string& model)
{
    processor.prepare ({ sampleRate, (juce::uint32) maximumBlock, (juce::uint32) channels });
    EXPECT_TRUE (processor.loadModel (model.data(), model.size()));
    return processor;
}

struct BlockOptions
{
    std::vector<int> sizes { maximumBlock };
    std::function<bool (int blockIndex)> bypassed = [] (int) { return false; };
    std::function<void (int blockIndex)> beforeBlock = [] (int) {};
};

// Feeds the signal through in blocks whose sizes cycle through options.sizes.
Signal processInBlocks (NeuralModelProcessor& processor, const Signal& input, const BlockOptions& options = {})
{
    Signal output = input;
    const auto channels = (int) input.size();
    const auto length = (int) input.front().size();
    std::vector<float*> pointers ((size_t) channels);

    int blockIndex = 0;
    for (int start = 0; start < length; ++blockIndex)
    {
        const auto size = std::min (options.sizes[(size_t) blockIndex % options.sizes.size()], length - start);
        for (int channel = 0; channel < channels; ++channel)
            pointers[(size_t) channel] = output[(size_t) channel].data() + start;

        options.beforeBlock (blockIndex);
        juce::dsp::AudioBlock<float> block (pointers.data(), (size_t) channels, (size_t) size);
        juce::dsp::ProcessContextReplacing<float> context (block);
        context.isBypassed = options.bypassed (blockIndex);
        processor.process (context);
        start += size;
    }
    return output;
}

// Largest deviation of output[n] from input[n - latency] over [from, end).
float largestDelayedError (const std::vector<float>& output, const std::vector<float>& input, int latency, int from)
{
    float largest = 0.0f;
    for (size_t n = (size_t) std::max (from, latency); n < output.size(); ++n)
        largest = std::max (largest, std::abs (output[n] - input[n - (size_t) latency]));
    return largest;
}

// Past the ring of the converters' filters at a signal's abrupt start.
constexpr int settleSamples = 200;

const std::vector<int> irregularBlocks { 1, 7, 512, 3, 64, 1, 1, 2, 255, 13, 100, 1023, 1, 511, 2000 };
} // namespace

// The converters lag by a varying few dozen samples; whatever the block
// sizes, the element must hand out complete blocks that are exactly the input
// delayed by its stated latency: no silent blocks, no unconverted input
// slipped into the stream, no jumps. At the internal rate nothing is
// converted: no delay and no filtering at all.
TEST (NeuralModelProcessor, PassThroughIsTheInputDelayedByAFixedLatencyForAnyBlockSizes)
{
    for (double sampleRate : { 44100.0, 48000.0, 88200.0, 96000.0 })
        for (const auto& sizes : { irregularBlocks, std::vector<int> { 1 }, std::vector<int> { 441 } })
        {
            NeuralModelProcessor processor;
            prepare (processor, sampleRate, 2, passThroughModel());
            const auto latency = processor.getLatencySamples();
            const bool atInternalRate = sampleRate == NeuralModelProcessor::internalSampleRate;
            EXPECT_EQ (latency == 0, atInternalRate) << sampleRate << " Hz";
            EXPECT_LT (latency, sampleRate * 0.002) << "more than 2 ms";

            const auto input = makeSines (2, (int) (sampleRate * 0.2), sampleRate);
            BlockOptions options;
            options.sizes = sizes;
            const auto output = processInBlocks (processor, input, options);

            for (int channel = 0; channel < 2; ++channel)
            {
                const auto& out = output[(size_t) channel];
                for (int n = 0; n < latency; ++n)
                    ASSERT_EQ (out[(size_t) n], 0.0f) << sampleRate << " Hz, sample " << n;
                // The sine's abrupt start rings in the sinc filters for a few
                // dozen samples; after that only their passband error is left.
                EXPECT_LT (largestDelayedError (out, input[(size_t) channel], latency, 0), 5.0e-3f)
                    << sampleRate << " Hz, channel " << channel << ", first block size " << sizes.front();
                EXPECT_LT (largestDelayedError (out, input[(size_t) channel], latency, latency + settleSamples), 2.0e-5f)
                    << sampleRate << " Hz, channel " << channel << ", first block size " << sizes.front();
                if (atInternalRate)
                {
                    EXPECT_EQ (largestDelayedError (out, input[(size_t) channel], 0, 0), 0.0f);
                }
            }
        }
}

TEST (NeuralModelProcessor, ALaterPrepareAtAnotherRateStartsCleanWithItsOwnLatency)
{
    NeuralModelProcessor processor;
    prepare (processor, 96000.0, 2, passThroughModel());
    processInBlocks (processor, makeSines (2, 20000, 96000.0));
    const auto highRateLatency = processor.getLatencySamples();

    processor.prepare ({ 44100.0, (juce::uint32) maximumBlock, 2 });
    EXPECT_TRUE (processor.isModelLoaded());
    EXPECT_NE (processor.getLatencySamples(), highRateLatency);

    const auto input = makeSines (2, 20000, 44100.0);
    const auto output = processInBlocks (processor, input, { irregularBlocks });
    EXPECT_LT (largestDelayedError (output[0], input[0], processor.getLatencySamples(), settleSamples + processor.getLatencySamples()), 2.0e-5f);
}

TEST (NeuralModelProcessor, BypassPassesTheConvertedInputAndSwitchingOnContinuesWarm)
{
    const auto model = randomModel (5);
    NeuralModelProcessor switched, alwaysOn, passThrough;
    prepare (switched, 44100.0, 2, model);
    prepare (alwaysOn, 44100.0, 2, model);
    prepare (passThrough, 44100.0, 2, passThroughModel());
    for (auto* processor : { &switched, &alwaysOn, &passThrough })
        processor->setConditioning (0.7f);

    constexpr int bypassedBlocks = 20, blockSize = 256;
    const auto input = makeSines (2, blockSize * 40, 44100.0);
    BlockOptions bypassFirst;
    bypassFirst.sizes = { blockSize };
    bypassFirst.bypassed = [] (int block) { return block < bypassedBlocks; };

    const auto switchedOutput = processInBlocks (switched, input, bypassFirst);
    const auto alwaysOnOutput = processInBlocks (alwaysOn, input, { { blockSize } });
    const auto passThroughOutput = processInBlocks (passThrough, input, { { blockSize } });

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto& bypassed = switchedOutput[(size_t) channel];
        const auto& on = alwaysOnOutput[(size_t) channel];
        // While bypassed: exactly the converted input.
        for (size_t n = 0; n < (size_t) (bypassedBlocks * blockSize); ++n)
            ASSERT_EQ (bypassed[n], passThroughOutput[(size_t) channel][n]) << n;
        // The model really changes the sound, so the comparison means something.
        EXPECT_GT (largestDelayedError (on, input[(size_t) channel], switched.getLatencySamples(), 0), 0.05f);
        // Switched on, the idle network is warmed up on its recent input a
        // block's worth at a time on top of each block, while the output goes
        // on being the converted input; then it crossfades to the network. So
        // every sample lies between the converted input and a network that
        // never stopped (no click), and once the warm-up, the crossfade and the
        // converters' lag are over, the output is that of a network that never
        // stopped.
        const auto switchedOn = (size_t) (bypassedBlocks * blockSize);
        const auto internalToHost = 44100.0 / NeuralModelProcessor::internalSampleRate;
        const auto settled = switchedOn + (size_t) switched.getLatencySamples() + (size_t) blockSize
                             + (size_t) std::ceil ((NeuralModelProcessor::warmUpSamples + NeuralModelProcessor::fadeInSamples) * internalToHost);
        ASSERT_LT (settled + (size_t) blockSize, bypassed.size());
        float outside = 0.0f, later = 0.0f;
        for (size_t n = switchedOn; n < bypassed.size(); ++n)
        {
            const auto dry = passThroughOutput[(size_t) channel][n];
            const auto low = std::min (dry, on[n]), high = std::max (dry, on[n]);
            outside = std::max (outside, std::max (low - bypassed[n], bypassed[n] - high));
            if (n >= settled)
                later = std::max (later, std::abs (bypassed[n] - on[n]));
        }
        std::cout << "after the switch: furthest outside converted input and warm network " << outside
                  << ", once settled " << later << std::endl;
        EXPECT_LT (outside, 1.0e-3f);
        EXPECT_LT (later, 1.0e-4f);
    }
}

// The warm-up a switched-on network runs is spread over the blocks that
// follow, a block's worth on top of each: whatever the block size, the output
// stays exactly the converted input while the network catches up (no block
// runs the whole history), and within the history's length, a block and the
// crossfade it sounds like a network that never stopped. At the internal rate
// the converters pass samples through, so host and network samples coincide.
TEST (NeuralModelProcessor, ASwitchedOnNetworkCatchesUpOverTheFollowingBlocksWhateverTheirSize)
{
    const auto model = randomModel (9);
    constexpr double sampleRate = NeuralModelProcessor::internalSampleRate;
    constexpr int switchAt = 2048, length = 6144;
    const auto input = makeSines (1, length, sampleRate);

    for (int blockSize : { 16, 100, 512 })
    {
        NeuralModelProcessor switched, alwaysOn, neverOn;
        prepare (switched, sampleRate, 1, model);
        prepare (alwaysOn, sampleRate, 1, model);
        prepare (neverOn, sampleRate, 1, model);

        BlockOptions options;
        options.sizes = { blockSize };
        options.bypassed = [blockSize] (int block) { return block * blockSize < switchAt; };
        const auto output = processInBlocks (switched, input, options)[0];
        const auto warm = processInBlocks (alwaysOn, input, { { blockSize } })[0];
        BlockOptions bypassedAlways;
        bypassedAlways.sizes = { blockSize };
        bypassedAlways.bypassed = [] (int) { return true; };
        const auto dry = processInBlocks (neverOn, input, bypassedAlways)[0];

        // The first block at or after the switch point is the first switched on.
        const auto switchedOn = (size_t) ((switchAt + blockSize - 1) / blockSize * blockSize);
        const auto catchingUp = switchedOn + (size_t) std::max (0, NeuralModelProcessor::warmUpSamples - blockSize);
        const auto settled = switchedOn + (size_t) (NeuralModelProcessor::warmUpSamples + blockSize + NeuralModelProcessor::fadeInSamples);
        ASSERT_LT (settled, (size_t) length);
        float differenceWhileCatchingUp = 0.0f, outside = 0.0f, settledDifference = 0.0f;
        for (size_t n = switchedOn; n < (size_t) length; ++n)
        {
            if (n < catchingUp)
                differenceWhileCatchingUp = std::max (differenceWhileCatchingUp, std::abs (output[n] - dry[n]));
            outside = std::max (outside, std::max (std::min (dry[n], warm[n]) - output[n], output[n] - std::max (dry[n], warm[n])));
            if (n >= settled)
                settledDifference = std::max (settledDifference, std::abs (output[n] - warm[n]));
        }
        EXPECT_EQ (differenceWhileCatchingUp, 0.0f) << "blocks of " << blockSize;
        EXPECT_LT (outside, 1.0e-3f) << "blocks of " << blockSize;
        EXPECT_LT (settledDifference, 1.0e-4f) << "blocks of " << blockSize;
        // The model really changes the sound, so the comparisons mean something.
        EXPECT_GT (largestDelayedError (warm, input[0], switched.getLatencySamples(), 0), 0.05f);
    }
}

// At 48 kHz the converters are nearly transparent, so the follower model's
// output shows the conditioning value each internal sample received.
TEST (NeuralModelProcessor, AChangedConditioningRampsOverExactlyOneBlock)
{
    NeuralModelProcessor processor;
    prepare (processor, 48000.0, 1, conditioningFollowerModel());
    const Signal silence (1, std::vector<float> (4000));

    BlockOptions options;
    options.sizes = { 256, 256, 256, 256, 256, 256, 256, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100 };
    options.beforeBlock = [&processor] (int block)
    {
        if (block == 3)
            processor.setConditioning (0.8f);
        if (block == 9)
            processor.setConditioning (0.2f);
    };
    const auto output = processInBlocks (processor, silence, options)[0];

    struct Ramp
    {
        float from, to;
        int length;
    };
    std::vector<int> rampStarts;
    int position = 0;
    for (const auto& ramp : { Ramp { 0.0f, 0.8f, 256 }, Ramp { 0.8f, 0.2f, 100 } })
    {
        // Find the ramp by its midpoint crossing, then check it is a straight
        // line of exactly `length` steps between two constant stretches.
        const float middle = 0.5f * (ramp.from + ramp.to);
        int crossing = position;
        while (crossing < (int) output.size() && (output[(size_t) crossing] - middle) * (ramp.to - ramp.from) < 0.0f)
            ++crossing;
        ASSERT_LT (crossing, (int) output.size() - 200);

        const float step = (ramp.to - ramp.from) / (float) ramp.length;
        const auto first = crossing - (int) std::lround ((output[(size_t) crossing] - ramp.from) / step) + 1;
        const auto last = first + ramp.length - 1; // the sample that reaches the target
        ASSERT_GT (first, position + 90);
        for (int n = first - 90; n < first - 1; ++n)
            ASSERT_NEAR (output[(size_t) n], ramp.from, 2.0e-3f) << n;
        for (int n = first; n <= last; ++n)
            ASSERT_NEAR (output[(size_t) n], ramp.from + (float) (n - first + 1) * step, 2.0e-3f) << n;
        for (int n = last + 1; n < last + 90; ++n)
            ASSERT_NEAR (output[(size_t) n], ramp.to, 2.0e-3f) << n;
        rampStarts.push_back (first);
        position = last;
    }
    // The first change came before host block 3 (sample 768); the converters
    // had held back less than 30 samples at that point.
    const auto latency = processor.getLatencySamples();
    EXPECT_GE (rampStarts[0], latency + 768 - 30);
    EXPECT_LE (rampStarts[0], latency + 768);
}

TEST (NeuralModelProcessor, OnlyTheFirstTwoChannelsReachANetwork)
{
    const auto model = randomModel (8);

    NeuralModelProcessor mono;
    prepare (mono, 44100.0, 1, model);
    processInBlocks (mono, makeSines (1, 4000, 44100.0));
    const auto isAtRest = [] (LstmNetwork& network)
    {
        for (float h : network.getLstmLayer().h)
            if (h != 0.0f)
                return false;
        return true;
    };
    EXPECT_FALSE (isAtRest (mono.getNetwork (0)));
    EXPECT_TRUE (isAtRest (mono.getNetwork (1)));

    NeuralModelProcessor threeChannels;
    prepare (threeChannels, 44100.0, 3, model);
    const auto input = makeSines (3, 8000, 44100.0);
    const auto output = processInBlocks (threeChannels, input, { irregularBlocks });
    const auto latency = threeChannels.getLatencySamples();
    EXPECT_GT (largestDelayedError (output[0], input[0], latency, 0), 0.05f);
    EXPECT_GT (largestDelayedError (output[1], input[1], latency, 0), 0.05f);
    EXPECT_LT (largestDelayedError (output[2], input[2], latency, latency + settleSamples), 2.0e-5f);
}

TEST (NeuralModelProcessor, AModelThatFailsToLoadLeavesTheConvertedInputPassingThrough)
{
    const auto good = randomModel (2);
    auto missingKey = nlohmann::json::parse (good);
    missingKey["state_dict"].erase ("rec.bias_hh_l0");
    auto wrongShape = nlohmann::json::parse (good);
    wrongShape["state_dict"]["rec.weight_hh_l0"][17].push_back (0.5);

    const std::vector<std::pair<const char*, std::string>> badFiles = {
        { "truncated", good.substr (0, good.size() / 2) },
        { "empty", "" },
        { "not json", "model weights" },
        { "missing key", missingKey.dump() },
        { "wrong shape", wrongShape.dump() },
        { "trailing garbage", good + "}" },
    };

    NeuralModelProcessor reference;
    prepare (reference, 44100.0, 2, passThroughModel());
    const auto input = makeSines (2, 6000, 44100.0);
    const auto expected = processInBlocks (reference, input);

    for (const auto& [name, text] : badFiles)
    {
        NeuralModelProcessor processor;
        prepare (processor, 44100.0, 2, good);
        bool loaded = true;
        EXPECT_NO_THROW (loaded = processor.loadModel (text.data(), text.size())) << name;
        EXPECT_FALSE (loaded) << name;
        EXPECT_FALSE (processor.isModelUsable()) << name;
        EXPECT_FALSE (processor.isModelLoaded()) << name;
        EXPECT_EQ (processInBlocks (processor, input), expected) << name;
    }

    // Never-loaded networks have zero weights and give the input back.
    NeuralModelProcessor neverLoaded;
    neverLoaded.prepare ({ 44100.0, (juce::uint32) maximumBlock, 2 });
    EXPECT_TRUE (neverLoaded.isModelUsable());
    EXPECT_FALSE (neverLoaded.isModelLoaded());
    EXPECT_EQ (processInBlocks (neverLoaded, input), expected);
    EXPECT_FALSE (neverLoaded.loadModel (nullptr, 10));
    EXPECT_FALSE (neverLoaded.isModelUsable());
}

// Owners may fill the two networks themselves from one parsed document.
TEST (NeuralModelProcessor, WeightsLoadedIntoTheNetworksDirectlyAreUsed)
{
    const auto model = randomModel (13);
    const auto document = nlohmann::json::parse (model);
    NeuralModelProcessor viaLoadModel, direct;
    prepare (viaLoadModel, 44100.0, 2, model);
    direct.prepare ({ 44100.0, (juce::uint32) maximumBlock, 2 });
    for (int channel = 0; channel < 2; ++channel)
        ASSERT_TRUE (loadModelWeights (document, direct.getNetwork (channel).getLstmLayer(),
                                       direct.getNetwork (channel).getDenseLayer()));

    const auto input = makeSines (2, 5000, 44100.0);
    EXPECT_EQ (processInBlocks (direct, input), processInBlocks (viaLoadModel, input));
}

TEST (NeuralModelProcessor, NonFiniteInputSamplesLeaveTheOutputFiniteAndRecover)
{
    for (const auto& model : { passThroughModel(), randomModel (4) })
    {
        NeuralModelProcessor processor, clean;
        prepare (processor, 44100.0, 2, model);
        prepare (clean, 44100.0, 2, model);

        const auto input = makeSines (2, 30000, 44100.0);
        auto damaged = input;
        damaged[0][1000] = std::numeric_limits<float>::quiet_NaN();
        damaged[0][3000] = std::numeric_limits<float>::infinity();
        damaged[1][3001] = -std::numeric_limits<float>::infinity();

        const auto output = processInBlocks (processor, damaged, { irregularBlocks });
        for (const auto& channel : output)
            for (float sample : channel)
                ASSERT_TRUE (std::isfinite (sample));

        if (model == passThroughModel())
        {
            // The damage stays local: soon after it has passed, the output is
            // the clean converted input again.
            const auto expected = processInBlocks (clean, input, { irregularBlocks });
            for (size_t n = 3001 + 400; n < output[0].size(); ++n)
                for (size_t channel = 0; channel < 2; ++channel)
                    ASSERT_NEAR (output[channel][n], expected[channel][n], 1.0e-6f) << n;
        }
    }
}

TEST (NeuralModelProcessor, ProcessingDoesNotAllocate)
{
    NeuralModelProcessor processor;
    prepare (processor, 44100.0, 2, randomModel (6));

    // Oversized blocks included: they are split, not reallocated for.
    juce::AudioBuffer<float> buffer (2, 2000);
    juce::Random random (3);
    int blockIndex = 0;

    // libsamplerate allocates with malloc, which this counter does not see;
    // its process call has been checked separately to make no heap calls.
    AllocationCounter::Scope allocations;
    for (int round = 0; round < 3; ++round)
        for (int size : irregularBlocks)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < size; ++i)
                    buffer.setSample (channel, i, random.nextFloat() - 0.5f);
            processor.setConditioning ((float) (blockIndex++ % 5) * 0.25f);
            juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), 2, (size_t) size);
            juce::dsp::ProcessContextReplacing<float> context (block);
            context.isBypassed = blockIndex % 4 == 0;
            processor.process (context);
        }
    EXPECT_EQ (allocations.allocations(), 0u);
}

TEST (NeuralModelProcessor, UnusableRatesAndUnpreparedUseLeaveAudioUntouched)
{
    const auto model = randomModel (1);
    const auto input = makeSines (2, 3000, 44100.0);

    NeuralModelProcessor unprepared;
    EXPECT_FALSE (unprepared.loadModel ("{}", 2));
    EXPECT_EQ (processInBlocks (unprepared, input), input);

    for (double sampleRate : { 0.0, -44100.0, 100.0 })
    {
        NeuralModelProcessor processor;
        processor.prepare ({ sampleRate, (juce::uint32) maximumBlock, 2 });
        EXPECT_TRUE (processor.loadModel (model.data(), model.size()));
        EXPECT_EQ (processor.getLatencySamples(), 0) << sampleRate;
        EXPECT_EQ (processInBlocks (processor, input), input) << sampleRate;
    }
}

// A mono source on a stereo track runs one network and copies its result,
// but only while the second network would compute exactly the same: the
// output must be bit for bit what two networks computing on their own give,
// across identical, different and again identical channels, bypass switches
// and a conditioning change.
TEST (NeuralModelProcessor, IdenticalChannelsGiveExactlyWhatTwoNetworksGive)
{
    const auto model = randomModel (11);
    constexpr int segment = 3000;

    for (const auto sampleRate : { 44100.0, 48000.0 })
    {
        // identical, different, identical again
        auto input = makeSines (2, 3 * segment, sampleRate);
        for (int i = 0; i < segment; ++i)
        {
            input[1][(size_t) i] = input[0][(size_t) i];
            input[1][(size_t) (2 * segment + i)] = input[0][(size_t) (2 * segment + i)];
        }

        NeuralModelProcessor shared, separate;
        prepare (shared, sampleRate, 2, model);
        prepare (separate, sampleRate, 2, model);
        separate.getNetwork (0); // direct access: the networks no longer count as sharing weights

        BlockOptions options;
        options.sizes = irregularBlocks;
        options.bypassed = [] (int blockIndex) { return blockIndex % 11 == 5; };
        const auto conditioningAt = [] (int blockIndex) { return blockIndex < 20 ? 0.3f : 0.8f; };

        options.beforeBlock = [&] (int blockIndex) { shared.setConditioning (conditioningAt (blockIndex)); };
        const auto sharedOutput = processInBlocks (shared, input, options);
        options.beforeBlock = [&] (int blockIndex) { separate.setConditioning (conditioningAt (blockIndex)); };
        const auto separateOutput = processInBlocks (separate, input, options);

        for (size_t channel = 0; channel < 2; ++channel)
            for (size_t i = 0; i < sharedOutput[channel].size(); ++i)
                ASSERT_EQ (sharedOutput[channel][i], separateOutput[channel][i])
                    << "channel " << channel << ", sample " << i << " at " << sampleRate << " Hz";
    }
}

// Two channels share one converter: it must give exactly what a mono
// converter gives each channel, whatever the block sizes.
TEST (ResamplingStage, ConvertingChannelsInPairsEqualsConvertingEachAlone)
{
    constexpr double hostRate = 44100.0;
    for (const auto ratio : { 48000.0 / hostRate, hostRate / 48000.0 })
    {
        constexpr int maximumInput = 2100;
        const auto capacity = (int) std::ceil (maximumInput * ratio) + 64;
        ResamplingStage stage;
        ASSERT_TRUE (stage.prepare (3, hostRate, ratio, maximumInput, capacity));
        std::vector<RateConverter> alone (3);
        for (auto& converter : alone)
            ASSERT_TRUE (converter.prepare (hostRate, ratio));

        const auto input = makeSines (3, 20000, hostRate);
        std::vector<float> converted ((size_t) capacity);
        int start = 0;
        for (size_t block = 0; start < 20000; ++block)
        {
            const auto size = std::min ({ irregularBlocks[block % irregularBlocks.size()], maximumInput, 20000 - start });
            const float* pointers[] = { input[0].data() + start, input[1].data() + start, input[2].data() + start };
            const auto produced = stage.convert (pointers, size);

            for (int channel = 0; channel < 3; ++channel)
            {
                const auto expected = alone[(size_t) channel].convert (pointers[channel], size, converted.data(), capacity);
                ASSERT_EQ (produced, expected);
                for (int i = 0; i < produced; ++i)
                    ASSERT_EQ (stage.getChannel (channel)[i], converted[(size_t) i]) << "channel " << channel;
            }
            start += size;
        }
    }
}
