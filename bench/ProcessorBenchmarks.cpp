// Real-time factor of the whole processor: audio seconds processed per
// wall-clock second (higher is better; 1.0 is the real-time limit).
#include <cstdio>
#include <juce_events/juce_events.h>

#include "KernelChoice.h"
#include "StageBenchmarkSupport.h"
#include "processor/MainProcessor.h"

namespace
{
constexpr int blockSize = 512;

enum class Input
{
    trueStereo,      // two different channels
    identical,       // a mono source on both channels of a stereo track
    monoInStereoOut, // the default layout: a guitar on one input, both outputs
    mono             // mono in, mono out
};

enum class Settings
{
    defaults,
    everyStageOn // every pedal, the Assault blend and both cabinet paths, The Howler at 8x
};

void setParameter (MainProcessor& processor, const char* parameterId, float value)
{
    auto* parameter = processor.getValueTreeState().getParameter (parameterId);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void switchEveryStageOn (MainProcessor& processor)
{
    for (const auto* parameterId : { "pluginEnabledTweaker", "pluginEnabledTS808", "pluginEnabledHowler",
                                     "biasEnabledHowler", "rightImpulseResponseEnabled" })
        setParameter (processor, parameterId, 1.0f);
    setParameter (processor, "mixAssault", 100.0f);
    setParameter (processor, "distortionOversamplerHowler", 2.0f); // 8X
}

void runProcessor (benchmark::State& state, double sampleRate, int announcedBlockSize, int actualBlockSize,
                   Input input = Input::trueStereo, Settings settings = Settings::defaults)
{
    MainProcessor processor;
    const auto inputs = input == Input::monoInStereoOut || input == Input::mono ? juce::AudioChannelSet::mono()
                                                                                 : juce::AudioChannelSet::stereo();
    const auto outputs = input == Input::mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    processor.setBusesLayout ({ { inputs }, { outputs } });
    processor.setRateAndBufferSizeDetails (sampleRate, announcedBlockSize);
    processor.prepareToPlay (sampleRate, announcedBlockSize);
    BenchKernel::apply (processor);
    state.SetLabel (LstmNetwork::getKernelName (BenchKernel::inUse()));
    if (settings == Settings::everyStageOn)
    {
        switchEveryStageOn (processor);
        processor.getCabinet().waitUntilIdle();
    }

    juce::MidiBuffer midi;
    runBlocks (state, sampleRate, actualBlockSize, outputs.size(), [&] (juce::AudioBuffer<float>& buffer)
    {
        if (input == Input::identical)
            buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());
        processor.processBlock (buffer, midi);
    });
}

void processBlockBenchmark (benchmark::State& state)
{
    runProcessor (state, (double) state.range (0), blockSize, blockSize);
}

void identicalChannelsBenchmark (benchmark::State& state)
{
    runProcessor (state, (double) state.range (0), blockSize, blockSize, Input::identical);
}

// The default layout should cost what the identical channels cost: the
// input is copied to the second channel, which the networks then share.
void monoInStereoOutBenchmark (benchmark::State& state)
{
    runProcessor (state, (double) state.range (0), blockSize, blockSize, Input::monoInStereoOut);
}

void monoBenchmark (benchmark::State& state)
{
    runProcessor (state, (double) state.range (0), blockSize, blockSize, Input::mono);
}

void everyStageOnBenchmark (benchmark::State& state)
{
    runProcessor (state, (double) state.range (0), blockSize, blockSize, Input::trueStereo, Settings::everyStageOn);
}

// Hosts often announce a large maximum and then send small blocks: the cost
// must follow the blocks sent (compare with announced == sent).
void announcedMaximumBenchmark (benchmark::State& state)
{
    runProcessor (state, 44100.0, (int) state.range (0), (int) state.range (1));
}
} // namespace

BENCHMARK (processBlockBenchmark)->Name ("MainProcessor/processBlock/stereo512")->Arg (44100)->Arg (48000)->Unit (benchmark::kMicrosecond);
BENCHMARK (identicalChannelsBenchmark)->Name ("MainProcessor/processBlock/identical512")->Arg (44100)->Arg (48000)->Unit (benchmark::kMicrosecond);
BENCHMARK (monoInStereoOutBenchmark)->Name ("MainProcessor/processBlock/monoInStereoOut512")->Arg (44100)->Arg (48000)->Unit (benchmark::kMicrosecond);
BENCHMARK (monoBenchmark)->Name ("MainProcessor/processBlock/mono512")->Arg (44100)->Arg (48000)->Unit (benchmark::kMicrosecond);
BENCHMARK (everyStageOnBenchmark)->Name ("MainProcessor/processBlock/everyStageOn512")->Arg (44100)->Arg (48000)->Unit (benchmark::kMicrosecond);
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
    if (! BenchKernel::takeFromArguments (argc, argv))
    {
        std::fprintf (stderr, "--kernel= names scalar, fourLane, avx2 or avx512, one this machine runs\n");
        return 1;
    }
    benchmark::AddCustomContext ("lstm_kernel", LstmNetwork::getKernelName (BenchKernel::inUse()));
    benchmark::AddCustomContext ("isa", BenchKernel::machineInstructionSets());
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
