#include "LstmModel.h"

#include <algorithm>
#include <cmath>

namespace Vantor::UserModels
{
namespace
{
constexpr int unitPadding = 16;
constexpr int gateBlocks = 4;

int padUnits (int units) noexcept { return (units + unitPadding - 1) / unitPadding * unitPadding; }
} // namespace

LstmModel::LstmModel (const LstmWeights& weights, KernelChoice requestedKernel)
    : kernel (isKernelSupported (requestedKernel) ? requestedKernel : fastestKernel()),
      kernels (&kernelTable (kernel))
{
    int previousPadded = 0;
    for (size_t index = 0; index < weights.layers.size(); ++index)
    {
        const auto& source = weights.layers[index];
        Layer layer;
        const int hidden = source.hiddenSize, padded = padUnits (hidden);
        // A later layer reads the padded hidden state of the one before; its
        // columns for the padding stay zero.
        layer.inputSize = index == 0 ? source.inputSize : previousPadded;
        layer.paddedUnits = padded;
        const int gateRows = gateBlocks * padded, inputCount = layer.inputSize + padded;
        layer.columns.assign ((size_t) inputCount * (size_t) gateRows, 0.0f);
        layer.bias.assign ((size_t) gateRows, 0.0f);

        for (int block = 0; block < gateBlocks; ++block)
            for (int k = 0; k < hidden; ++k)
            {
                const int fileRow = block * hidden + k, row = block * padded + k;
                for (int n = 0; n < source.inputSize; ++n)
                    layer.columns[(size_t) n * (size_t) gateRows + (size_t) row] =
                        source.inputWeights[(size_t) fileRow * (size_t) source.inputSize + (size_t) n];
                for (int j = 0; j < hidden; ++j)
                    layer.columns[(size_t) (layer.inputSize + j) * (size_t) gateRows + (size_t) row] =
                        source.recurrentWeights[(size_t) fileRow * (size_t) hidden + (size_t) j];
                layer.bias[(size_t) row] = source.bias[(size_t) fileRow];
            }

        layer.inputs.assign ((size_t) inputCount, 0.0f);
        layer.cell.assign ((size_t) padded, 0.0f);
        layer.gates.assign ((size_t) gateRows, 0.0f);
        layer.initialHidden.assign ((size_t) padded, 0.0f);
        layer.initialCell.assign ((size_t) padded, 0.0f);
        std::copy (source.initialHidden.begin(), source.initialHidden.end(), layer.initialHidden.begin());
        std::copy (source.initialCell.begin(), source.initialCell.end(), layer.initialCell.begin());
        layers.push_back (std::move (layer));
        previousPadded = padded;
    }

    headWeights.assign ((size_t) previousPadded, 0.0f);
    std::copy (weights.headWeights.begin(), weights.headWeights.end(), headWeights.begin());
    headBias = weights.headBias;
    skip = weights.skip;
    reset();
}

void LstmModel::reset() noexcept
{
    for (auto& layer : layers)
    {
        std::fill (layer.inputs.begin(), layer.inputs.end(), 0.0f);
        std::copy (layer.initialHidden.begin(), layer.initialHidden.end(), layer.hidden());
        std::copy (layer.initialCell.begin(), layer.initialCell.end(), layer.cell.begin());
    }
}

float LstmModel::step (float sample, float conditioning) noexcept
{
    auto& first = layers.front();
    first.inputs[0] = sample;
    if (first.inputSize > 1)
        first.inputs[1] = conditioning;

    for (size_t index = 0; index < layers.size(); ++index)
    {
        auto& layer = layers[index];
        kernels->lstmStep (layer.columns.data(), layer.bias.data(), layer.inputs.data(),
                           layer.inputSize + layer.paddedUnits, layer.gates.data(), layer.cell.data(), layer.hidden(),
                           layer.paddedUnits);
        if (index + 1 < layers.size())
            std::copy (layer.hidden(), layer.hidden() + layer.paddedUnits, layers[index + 1].inputs.begin());
    }

    const float* const hidden = layers.back().hidden();
    float sum = headBias;
    for (size_t k = 0; k < headWeights.size(); ++k)
        sum += headWeights[k] * hidden[k];
    return skip ? sum + sample : sum;
}

void LstmModel::process (const float* input, float* output, int count, float conditioning) noexcept
{
    for (int t = 0; t < count; ++t)
    {
        const float sample = std::isfinite (input[t]) ? input[t] : 0.0f;
        const float result = step (sample, conditioning);
        if (std::isfinite (result))
            output[t] = result;
        else
        {
            // One bad step must not poison every later one.
            reset();
            output[t] = 0.0f;
        }
    }
}
} // namespace Vantor::UserModels
