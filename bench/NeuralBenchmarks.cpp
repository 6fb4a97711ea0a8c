// Cost of the neural core: one network step per kernel, and the whole
// resampled element (two channels, both conversions) as a real-time factor.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "KernelChoice.h"
#include "StageBenchmarkSupport.h"
#include "dsp/neural/NeuralModelProcessor.h"

namespace
{
// Random weights at trained-model scale, so the activations see realistic
// arguments (their cost does not depend on them, but saturation paths might).
nlohmann::json makeModelDocument()
{
    constexpr int hidden = LstmLayer::hiddenSize, rows = 4 * hidden;
    std::mt19937 generator (1);
    std::uniform_real_distribution<float> wide (-1.0f, 1.0f), narrow (-0.25f, 0.25f);
    const auto matrix = [&] (int height, int width, std::uniform_real_distribution<float>& scale)
    {
        std::vector<std::vector<float>> values ((size_t) height, std::vector<float> ((size_t) width));
        for (auto& row : values)
            for (auto& value : row)
                value = scale (generator);
        return values;
    };
    return { { "state_dict",
               { { "rec.weight_ih_l0", matrix (rows, 2, wide) },
                 { "rec.weight_hh_l0", matrix (rows, hidden, narrow) },
                 { "rec.bias_ih_l0", matrix (1, rows, narrow)[0] },
                 { "rec.bias_hh_l0", matrix (1, rows, narrow)[0] },
                 { "lin.weight", matrix (1, hidden, narrow) },
                 { "lin.bias", matrix (1, 1, narrow)[0] } } } };
}

void forwardStep (benchmark::State& state)
{
    const auto kernel = static_cast<LstmNetwork::Kernel> (state.range (0));
    if (! LstmNetwork::isKernelSupported (kernel))
    {
        state.SkipWithError ("kernel not supported on this machine");
        return;
    }

    LstmNetwork network (kernel);
    network.loadWeights (makeModelDocument());
    state.SetLabel (LstmNetwork::getKernelName (network.getKernel()));

    std::vector<float> input (4096);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.5f * std::sin (0.0143f * (float) i);

    size_t index = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (network.forward (input[index], 0.5f));
        index = (index + 1) & (input.size() - 1);
    }
    state.SetItemsProcessed (state.iterations());
}

void resampledElement (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    constexpr int blockSize = 512, channels = 2;

    NeuralModelProcessor processor;
    processor.prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) channels });
    processor.loadModel (makeModelDocument());
    processor.setConditioning (0.5f);
    BenchKernel::apply (processor);
    state.SetLabel (LstmNetwork::getKernelName (processor.getKernel()));

    runStageBlocks (state, processor, sampleRate, blockSize, channels);
}
} // namespace

BENCHMARK (forwardStep)
    ->Name ("LstmNetwork/forward")
    ->ArgName ("kernel")
    ->Arg ((int) LstmNetwork::Kernel::scalar)
    ->Arg ((int) LstmNetwork::Kernel::fourLane)
    ->Arg ((int) LstmNetwork::Kernel::avx2)
    ->Arg ((int) LstmNetwork::Kernel::avx512)
    ->Unit (benchmark::kNanosecond);

BENCHMARK (resampledElement)
    ->Name ("NeuralModelProcessor/process/stereo512")
    ->Arg (44100)
    ->Arg (48000)
    ->Unit (benchmark::kMicrosecond);
