// One channel of cabinet convolution at 48 kHz in 64-sample blocks, for
// responses of 0.2, 1 and 10 s: the partitioned convolver against the
// framework's convolution (uniform partitions; its non-uniform head/tail form
// with a 64-sample head). Reports the real-time factor, and the mean and the
// worst block as shares of the block's time budget (1.33 ms), since a long
// response must not make single blocks expensive.
#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "dsp/convolution/PartitionedConvolver.h"

namespace
{
constexpr double sampleRateHz = 48000.0;
constexpr int blockSamples = 64;

std::vector<float> decayingNoise (int length)
{
    juce::Random random (3);
    std::vector<float> response ((size_t) length);
    for (int i = 0; i < length; ++i)
        response[(size_t) i] = (2.0f * random.nextFloat() - 1.0f) * std::exp (-6.0f * (float) i / (float) length);
    return response;
}

template <typename ProcessBlock>
void timeBlocks (benchmark::State& state, ProcessBlock&& processBlock)
{
    std::vector<float> block ((size_t) blockSamples);
    juce::Random random (1);
    double worstSeconds = 0.0, totalSeconds = 0.0;
    int64_t blocks = 0;

    for (auto _ : state)
    {
        for (auto& sample : block)
            sample = 0.3f * (random.nextFloat() - 0.5f);
        const auto start = std::chrono::steady_clock::now();
        processBlock (block.data());
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize (block.data());
        worstSeconds = std::max (worstSeconds, seconds);
        totalSeconds += seconds;
        ++blocks;
    }

    const auto budgetSeconds = blockSamples / sampleRateHz;
    state.counters["realtime_factor"] = benchmark::Counter ((double) blocks * budgetSeconds, benchmark::Counter::kIsRate);
    state.counters["mean_block_pct"] = 100.0 * totalSeconds / (double) std::max<int64_t> (1, blocks) / budgetSeconds;
    state.counters["worst_block_pct"] = 100.0 * worstSeconds / budgetSeconds;
}

int responseSamples (const benchmark::State& state) { return (int) (state.range (0) * sampleRateHz / 1000.0); }

void partitionedConvolver (benchmark::State& state)
{
    const auto response = decayingNoise (responseSamples (state));
    Vantor::PartitionedConvolver convolver (response.data(), (int) response.size());
    timeBlocks (state, [&convolver] (float* block) { convolver.process (block, block, blockSamples); });
}

void frameworkConvolution (benchmark::State& state, juce::dsp::Convolution& convolution)
{
    const auto length = responseSamples (state);
    const auto response = decayingNoise (length);
    juce::AudioBuffer<float> buffer (1, length);
    buffer.copyFrom (0, 0, response.data(), length);
    convolution.prepare ({ sampleRateHz, (juce::uint32) blockSamples, 1 });
    convolution.loadImpulseResponse (std::move (buffer), sampleRateHz, juce::dsp::Convolution::Stereo::no,
                                     juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);

    // The framework builds its engine on a thread of its own: wait until the
    // response plays (an impulse comes back as something).
    for (int attempt = 0; attempt < 400; ++attempt)
    {
        juce::AudioBuffer<float> probe (1, blockSamples);
        probe.clear();
        probe.setSample (0, 0, 1.0f);
        juce::dsp::AudioBlock<float> probeBlock (probe);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (probeBlock));
        if (probe.getMagnitude (0, blockSamples) > 0.0f)
            break;
        juce::Thread::sleep (5);
    }
    convolution.reset();

    timeBlocks (state, [&convolution] (float* block)
    {
        float* channels[] = { block };
        juce::dsp::AudioBlock<float> audio (channels, 1, (size_t) blockSamples);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (audio));
    });
}

void frameworkUniform (benchmark::State& state)
{
    juce::dsp::Convolution convolution;
    frameworkConvolution (state, convolution);
}

void frameworkHeadAndTail (benchmark::State& state)
{
    juce::dsp::Convolution convolution (juce::dsp::Convolution::NonUniform { blockSamples });
    frameworkConvolution (state, convolution);
}
} // namespace

// Arguments: the response's length in milliseconds.
BENCHMARK (partitionedConvolver)->Name ("Convolution/partitioned")->Arg (200)->Arg (1000)->Arg (10000)->MinTime (2.0);
BENCHMARK (frameworkUniform)->Name ("Convolution/framework")->Arg (200)->Arg (1000)->Arg (10000)->MinTime (2.0);
BENCHMARK (frameworkHeadAndTail)->Name ("Convolution/frameworkHeadTail")->Arg (200)->Arg (1000)->Arg (10000)->MinTime (2.0);
