// Real-time factor of the pedal board with all three pedals on, for each of
// The Howler's oversampling choices, at 48 kHz stereo (audio seconds
// processed per wall-clock second; 1.0 is the real-time limit). The Howler
// alone is measured too, to show how much of the board it takes.
#include <benchmark/benchmark.h>

#include "KernelChoice.h"
#include "StageBenchmarkSupport.h"

#include "stages/pedals/PedalsProcessor.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int channels = 2;

void set (juce::RangedAudioParameter* parameter, float value)
{
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void pedalBoardAllOn (benchmark::State& state)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    PedalsParameters parameters;
    PedalsProcessor::addParameters (layout, parameters);
    set (parameters.tweaker.enabled, 1.0f);
    set (parameters.tweaker.highMid, 6.0f);
    set (parameters.ts808.enabled, 1.0f);
    set (parameters.howler.enabled, 1.0f);
    set (parameters.howler.distortionOversampler, (float) state.range (0));

    PedalsProcessor board;
    board.prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) channels });
    board.reset();
    board.update (parameters, { sampleRate });
    BenchKernel::apply (board.getTS808().getModel());
    state.SetLabel (LstmNetwork::getKernelName (board.getTS808().getModel().getKernel()));
    state.counters["overdrive_model_loaded"] = board.getTS808().getModel().isModelLoaded() ? 1.0 : 0.0;

    runStageBlocks (state, board, sampleRate, blockSize, channels);
}

void howlerAlone (benchmark::State& state)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    HowlerParameters parameters;
    TheHowlerProcessor::addParameters (layout, parameters);
    set (parameters.distortionOversampler, (float) state.range (0));

    TheHowlerProcessor howler;
    howler.prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) channels });
    howler.update (parameters, { sampleRate });

    runStageBlocks (state, howler, sampleRate, blockSize, channels);
}
} // namespace

BENCHMARK (pedalBoardAllOn)->Name ("PedalBoard/allOn/stereo512@48k")->DenseRange (0, 5)->Unit (benchmark::kMicrosecond);
BENCHMARK (howlerAlone)->Name ("TheHowler/stereo512@48k")->DenseRange (0, 5)->Unit (benchmark::kMicrosecond);
