#pragma once

#include <juce_dsp/juce_dsp.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <string>
#include <vector>

namespace TestSupport
{
// Runs a stage over the buffer in place, in blocks of at most
// maximumBlockSize samples (by default the whole buffer at once).
template <typename Stage>
void processInBlocks (Stage& stage, juce::AudioBuffer<float>& buffer,
                      int maximumBlockSize = std::numeric_limits<int>::max(), bool bypassed = false)
{
    for (int start = 0; start < buffer.getNumSamples(); start += maximumBlockSize)
    {
        const auto length = juce::jmin (maximumBlockSize, buffer.getNumSamples() - start);
        juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) buffer.getNumChannels(),
                                            (size_t) start, (size_t) length);
        juce::dsp::ProcessContextReplacing<float> context (block);
        context.isBypassed = bypassed;
        stage.process (context);
    }
}

// The tensors of an LSTM model file in the file's own (PyTorch) layout: gate
// blocks input, forget, candidate, output. All zero by default, which makes
// a network whose output is its skip connection plus the output bias.
struct LstmModelTensors
{
    static constexpr int hidden = 32;
    static constexpr int gateRows = 4 * hidden;

    std::vector<std::vector<float>> weightIh = std::vector<std::vector<float>> (gateRows, std::vector<float> (2));
    std::vector<std::vector<float>> weightHh = std::vector<std::vector<float>> (gateRows, std::vector<float> (hidden));
    std::vector<float> biasIh = std::vector<float> (gateRows);
    std::vector<float> biasHh = std::vector<float> (gateRows);
    std::vector<float> linearWeight = std::vector<float> (hidden);
    float linearBias = 0.0f;

    nlohmann::json toJson() const
    {
        return { { "model_data",
                   { { "model", "SimpleRNN" }, { "input_size", 2 }, { "skip", 1 }, { "output_size", 1 },
                     { "unit_type", "LSTM" }, { "num_layers", 1 }, { "hidden_size", hidden }, { "bias_fl", true } } },
                 { "state_dict",
                   { { "rec.weight_ih_l0", weightIh },
                     { "rec.weight_hh_l0", weightHh },
                     { "rec.bias_ih_l0", biasIh },
                     { "rec.bias_hh_l0", biasHh },
                     { "lin.weight", std::vector<std::vector<float>> { linearWeight } },
                     { "lin.bias", std::vector<float> { linearBias } } } } };
    }

    std::string toText() const { return toJson().dump(); }
};
} // namespace TestSupport
