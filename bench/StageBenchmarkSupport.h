#pragma once

// Shared block loop for the benchmarks: noise-like input, one call per block,
// real-time factor (audio seconds per wall-clock second) as a rate counter.
#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

template <typename ProcessBuffer>
void runBlocks (benchmark::State& state, double sampleRate, int blockSize, int channels, ProcessBuffer&& processBuffer)
{
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::Random random (1);
    int64_t blocks = 0;

    for (auto _ : state)
    {
        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (channel, i, 0.3f * (random.nextFloat() - 0.5f));

        processBuffer (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        ++blocks;
    }

    const auto audioSeconds = (double) blocks * blockSize / sampleRate;
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

// A stage with the dsp protocol, one replacing context per block.
template <typename Processor>
void runStageBlocks (benchmark::State& state, Processor& processor, double sampleRate, int blockSize, int channels)
{
    runBlocks (state, sampleRate, blockSize, channels, [&processor] (juce::AudioBuffer<float>& buffer)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        processor.process (juce::dsp::ProcessContextReplacing<float> (block));
    });
}
