// Real-time factor of the amp stage alone (Assault blend, neural model at
// 48 kHz with its converters, tone stack, master) with default settings:
// audio seconds processed per wall-clock second.
#include "KernelChoice.h"
#include "StageBenchmarkSupport.h"
#include "stages/amp/AmpProcessor.h"
#include "core/ParameterHelpers.h"

namespace
{
constexpr int ampBlockSize = 512;
constexpr int ampChannels = 2;

void ampStageBenchmark (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    AmpParameters ampParameters;
    AmpProcessor::addParameters (Vantor::Params::appendGroup (layout, "amp", "Main - Amp"), ampParameters);
    AssaultProcessor::addParameters (layout, ampParameters.assault);

    AmpProcessor amp;
    amp.prepare ({ sampleRate, (juce::uint32) ampBlockSize, (juce::uint32) ampChannels });
    amp.update (ampParameters, { sampleRate });
    BenchKernel::apply (amp.getAmpModel());
    state.SetLabel (LstmNetwork::getKernelName (amp.getAmpModel().getKernel()));
    state.counters["model_loaded"] = amp.getAmpModel().isModelLoaded() ? 1.0 : 0.0;

    runStageBlocks (state, amp, sampleRate, ampBlockSize, ampChannels);
}
} // namespace

BENCHMARK (ampStageBenchmark)->Name ("AmpProcessor/process/stereo512")->Arg (44100)->Arg (48000)->Unit (benchmark::kMicrosecond);
