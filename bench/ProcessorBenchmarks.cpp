// Real-time factor of the whole processor: audio seconds processed per
// wall-clock second (higher is better; 1.0 is the real-time limit).
#include <juce_events/juce_events.h>

#include "StageBenchmarkSupport.h"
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

    juce::MidiBuffer midi;
    runBlocks (state, sampleRate, blockSize, 2, [&] (juce::AudioBuffer<float>& buffer) { processor.processBlock (buffer, midi); });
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
