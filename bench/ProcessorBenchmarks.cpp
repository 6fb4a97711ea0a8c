// Real-time factor of the whole processor: audio seconds processed per
// wall-clock second (higher is better; 1.0 is the real-time limit).
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "processor/MainProcessor.h"

namespace
{
constexpr int blockSize = 512;

void processBlockBenchmark (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    MainProcessor processor;
    processor.setBusesLayout ({ { juce::AudioChannelSet::stereo() }, { juce::AudioChannelSet::stereo() } });
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (1);
    int64_t blocks = 0;

    for (auto _ : state)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (channel, i, 0.3f * (random.nextFloat() - 0.5f));
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        ++blocks;
    }

    const auto audioSeconds = (double) blocks * blockSize / sampleRate;
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (processBlockBenchmark)->Name ("MainProcessor/processBlock/stereo512")->Arg (44100)->Arg (48000)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
