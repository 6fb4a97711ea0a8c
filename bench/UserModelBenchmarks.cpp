// Cost per sample of the models a user may load: the four first-generation
// WaveNet sizes and LSTMs of several sizes, next to the built-in network, per
// kernel, over blocks of host-like sizes at the model's own rate.
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "dsp/neural/LstmNetwork.h"
#include <nlohmann/json.hpp>

#include "dsp/neural/user/LstmModel.h"
#include "dsp/neural/user/ModelFileReader.h"
#include "dsp/neural/user/WaveNetModel.h"

using namespace Vantor::UserModels;

namespace
{
const std::vector<int> standardDilations { 1, 2, 4, 8, 16, 32, 64, 128, 256, 512 };
const std::vector<int> smallFirstDilations { 1, 2, 4, 8, 16, 32, 64 };
const std::vector<int> smallSecondDilations { 128, 256, 512, 1, 2, 4, 8, 16, 32, 64, 128, 256, 512 };

// The first-generation sizes: two arrays of kernel size 3, tanh, no gating.
std::vector<WaveNetLayerArrayShape> waveNetSize (int size)
{
    struct Size
    {
        int channels, head;
        const std::vector<int>*first, *second;
    };
    const Size sizes[] = { { 16, 8, &standardDilations, &standardDilations },
                           { 12, 6, &smallFirstDilations, &smallSecondDilations },
                           { 8, 4, &smallFirstDilations, &smallSecondDilations },
                           { 4, 2, &smallFirstDilations, &smallSecondDilations } };
    const auto& s = sizes[size];
    WaveNetLayerArrayShape first, second;
    first.inputSize = 1;
    first.channels = s.channels;
    first.headSize = s.head;
    first.kernelSize = 3;
    first.dilations = *s.first;
    second.inputSize = s.channels;
    second.channels = s.head;
    second.headSize = 1;
    second.kernelSize = 3;
    second.dilations = *s.second;
    second.headBias = true;
    return { first, second };
}

std::vector<float> randomValues (size_t count, float scale)
{
    std::mt19937 generator (1);
    std::uniform_real_distribution<float> distribution (-scale, scale);
    std::vector<float> values (count);
    for (auto& value : values)
        value = distribution (generator);
    return values;
}

template <typename Process>
void runModel (benchmark::State& state, int blockSize, Process&& process)
{
    const auto input = randomValues ((size_t) blockSize, 0.3f);
    std::vector<float> output ((size_t) blockSize);
    for (auto _ : state)
    {
        process (input.data(), output.data(), blockSize);
        benchmark::DoNotOptimize (output.data());
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
    // Time over samples, in nanoseconds.
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * blockSize * 1.0e-9,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

bool skipUnsupported (benchmark::State& state, KernelChoice kernel)
{
    if (isKernelSupported (kernel))
        return false;
    state.SkipWithError ("kernel not supported on this machine");
    return true;
}

void waveNet (benchmark::State& state)
{
    const auto kernel = (KernelChoice) state.range (1);
    if (skipUnsupported (state, kernel))
        return;
    const auto shapes = waveNetSize ((int) state.range (0));
    WaveNetModel model (shapes, randomValues (countWaveNetWeights (shapes), 0.3f), kernel);
    runModel (state, (int) state.range (2), [&] (const float* in, float* out, int n) { model.process (in, out, n); });
}

LstmWeights lstmWeights (int inputs, int units, int layers, bool skip)
{
    LstmWeights weights;
    weights.skip = skip;
    for (int index = 0; index < layers; ++index)
    {
        LstmLayerWeights layer;
        layer.inputSize = index == 0 ? inputs : units;
        layer.hiddenSize = units;
        layer.inputWeights = randomValues ((size_t) (4 * units * layer.inputSize), 0.5f);
        layer.recurrentWeights = randomValues ((size_t) (4 * units * units), 0.2f);
        layer.bias = randomValues ((size_t) (4 * units), 0.2f);
        layer.initialHidden.assign ((size_t) units, 0.0f);
        layer.initialCell.assign ((size_t) units, 0.0f);
        weights.layers.push_back (layer);
    }
    weights.headWeights = randomValues ((size_t) units, 0.2f);
    return weights;
}

void lstm (benchmark::State& state)
{
    const auto kernel = (KernelChoice) state.range (3);
    if (skipUnsupported (state, kernel))
        return;
    const int inputs = (int) state.range (2);
    LstmModel model (lstmWeights (inputs, (int) state.range (0), (int) state.range (1), inputs == 2), kernel);
    runModel (state, 512, [&] (const float* in, float* out, int n) { model.process (in, out, n, 0.5f); });
}

// What the worker spends on a standard WaveNet file: parsing its text,
// checking it and building the model.
void loadStandard (benchmark::State& state)
{
    const auto shapes = waveNetSize (0);
    auto layers = nlohmann::json::array();
    for (const auto& shape : shapes)
        layers.push_back ({ { "input_size", shape.inputSize }, { "condition_size", 1 }, { "head_size", shape.headSize },
                            { "channels", shape.channels }, { "kernel_size", shape.kernelSize }, { "dilations", shape.dilations },
                            { "activation", "Tanh" }, { "gated", false }, { "head_bias", shape.headBias } });
    const nlohmann::json document { { "version", "0.5.4" }, { "architecture", "WaveNet" },
                                    { "config", { { "layers", layers }, { "head", nullptr }, { "head_scale", 0.02 } } },
                                    { "weights", randomValues (countWaveNetWeights (shapes), 0.3f) }, { "sample_rate", 48000 } };
    const auto text = document.dump();
    for (auto _ : state)
    {
        auto loaded = readModelText (text.data(), text.size());
        if (loaded.model == nullptr)
            state.SkipWithError (loaded.error.c_str());
        benchmark::DoNotOptimize (loaded.model.get());
    }
    state.counters["file_bytes"] = (double) text.size();
}

// The built-in amp network, for scale.
void builtIn (benchmark::State& state)
{
    LstmNetwork network;
    runModel (state, 512, [&] (const float* in, float* out, int n)
    {
        for (int i = 0; i < n; ++i)
            out[i] = network.forward (in[i], 0.5f);
    });
}
} // namespace

// Size 0 standard, 1 lite, 2 feather, 3 nano; kernel 0 scalar, 1 four-lane, 2 AVX2.
BENCHMARK (waveNet)
    ->Name ("UserModel/WaveNet")
    ->ArgNames ({ "size", "kernel", "block" })
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 1, 2 }, { 1, 16, 64, 512 } })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (lstm)
    ->Name ("UserModel/LSTM")
    ->ArgNames ({ "units", "layers", "inputs", "kernel" })
    ->Args ({ 16, 1, 1, 2 })
    ->Args ({ 32, 1, 2, 2 })
    ->Args ({ 32, 1, 2, 1 })
    ->Args ({ 24, 2, 1, 2 })
    ->Args ({ 64, 1, 1, 2 })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (builtIn)->Name ("UserModel/BuiltInLstm32")->Unit (benchmark::kMicrosecond);

BENCHMARK (loadStandard)->Name ("UserModel/LoadStandardWaveNet")->Unit (benchmark::kMillisecond);
