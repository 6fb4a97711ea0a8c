// Real-time factor of the whole processor: audio seconds processed per
// wall-clock second (higher is better; 1.0 is the real-time limit).
#include <juce_events/juce_events.h>

#include "StageBenchmarkSupport.h"
#include "processor/MainProcessor.h"

namespace
{
constexpr int blockSize = 512;

void runProcessor (benchmark::State& state, double sampleRate, int announcedBlockSize, int actualBlockSize)
{
    MainProcessor processor;
    processor.setBusesLayout ({ { juce::AudioChannelSet::stereo() }, { juce::AudioChannelSet::stereo() } });
    processor.setRateAndBufferSizeDetails (sampleRate, announcedBlockSize);
    processor.prepareToPlay (sampleRate, announcedBlockSize);

    juce::MidiBuffer midi;
    runBlocks (state, sampleRate, actualBlockSize, 2, [&] (juce::AudioBuffer<float>& buffer) { processor.processBlock (buffer, midi); });
}

void processBlockBenchmark (benchmark::State& state)
{
    runProcessor (state, (double) state.range (0), blockSize, blockSize);
}

// Hosts often announce a large maximum and then send small blocks: the cost
// must follow the blocks sent (compare with announced == sent).
void announcedMaximumBenchmark (benchmark::State& state)
{
    runProcessor (state, 44100.0, (int) state.range (0), (int) state.range (1));
}
} // namespace

BENCHMARK (processBlockBenchmark)->Name ("MainProcessor/processBlock/stereo512")->Arg (44100)->Arg (48000)->Unit (benchmark::kMicrosecond);
BENCHMARK (announcedMaximumBenchmark)
    ->Name ("MainProcessor/announcedVsSent/44100")
    ->ArgNames ({ "announced", "sent" })
    ->Args ({ 8192, 32 })->Args ({ 32, 32 })
    ->Args ({ 8192, 64 })->Args ({ 64, 64 })
    ->Args ({ 8192, 128 })->Args ({ 128, 128 })
    ->Args ({ 8192, 512 })->Args ({ 512, 512 })
    ->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
