// Real-time factor of the cabinet alone with both paths on (two convolutions
// per channel plus the sum): audio seconds per wall-clock second.
#include <benchmark/benchmark.h>

#include "StageBenchmarkSupport.h"

#include "stages/cabinet/ImpulseResponseProcessor.h"

namespace
{
void cabinetBothPathsBenchmark (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    const auto blockSize = (int) state.range (1);
    constexpr int channels = 2;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    IRParameters parameters;
    ImpulseResponseProcessor::addParameters (layout, parameters);
    *parameters.rightImpulseResponseEnabled = true;
    *parameters.rightImpulseResponseIndex = 15; // a 48 kHz response beside the 44.1 kHz default

    ImpulseResponseProcessor cabinet;
    cabinet.prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) channels });
    cabinet.update (parameters, {});
    cabinet.waitUntilIdle();

    runStageBlocks (state, cabinet, sampleRate, blockSize, channels);
}
} // namespace

BENCHMARK (cabinetBothPathsBenchmark)
    ->Name ("Cabinet/bothPaths/stereo")
    ->Args ({ 48000, 512 })
    ->Args ({ 48000, 64 })
    ->Unit (benchmark::kMicrosecond);
