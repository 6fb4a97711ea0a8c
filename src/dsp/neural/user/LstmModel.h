#pragma once

#include <vector>

#include "UserModelKernels.h"

namespace Vantor::UserModels
{
// The weights of one LSTM layer in PyTorch's layout: gate blocks input,
// forget, candidate, output of hiddenSize rows each.
struct LstmLayerWeights
{
    int inputSize = 1;
    int hiddenSize = 1;
    std::vector<float> inputWeights;     // [4 * hidden][input]
    std::vector<float> recurrentWeights; // [4 * hidden][hidden]
    std::vector<float> bias;             // [4 * hidden], both of PyTorch's biases summed
    std::vector<float> initialHidden;    // [hidden], zeros unless the file gives a state
    std::vector<float> initialCell;      // [hidden]
};

struct LstmWeights
{
    std::vector<LstmLayerWeights> layers;
    std::vector<float> headWeights; // [last hidden]
    float headBias = 0.0f;
    // Whether the output adds the input sample (Vantor's own models do).
    bool skip = false;
};

// A stack of LSTM layers of any size and a dense output, run a sample at a
// time. The first layer takes the audio sample and, when it has two inputs, a
// knob value. Units are padded to whole lane groups with zero weights, so the
// padding stays at zero and never reaches the output. Allocates at
// construction only.
class LstmModel
{
public:
    LstmModel (const LstmWeights& weights, KernelChoice kernel);

    // conditioning is the second input of a two-input model, ignored otherwise.
    void process (const float* input, float* output, int count, float conditioning) noexcept;

    // Back to the file's initial state.
    void reset() noexcept;

    int getInputSize() const noexcept { return layers.empty() ? 0 : layers.front().inputSize; }
    KernelChoice getKernel() const noexcept { return kernel; }

private:
    struct Layer
    {
        int inputSize = 0;
        int paddedUnits = 0;
        std::vector<float> columns;  // [input + padded units][4 * padded units]
        std::vector<float> bias;     // [4 * padded units]
        std::vector<float> inputs;   // the layer's input, then its hidden state
        std::vector<float> cell;
        std::vector<float> gates;
        std::vector<float> initialHidden, initialCell;
        float* hidden() noexcept { return inputs.data() + inputSize; }
    };

    float step (float sample, float conditioning) noexcept;

    std::vector<Layer> layers;
    std::vector<float> headWeights;
    float headBias = 0.0f;
    bool skip = false;
    KernelChoice kernel;
    const KernelTable* kernels;
};
} // namespace Vantor::UserModels
