#pragma once

#include <cstddef>
#include <vector>

#include "UserModelKernels.h"

namespace Vantor::UserModels
{
// One layer array of a first-generation WaveNet capture: a 1x1 "rechannel"
// from the array's input to its channels, a stack of dilated layers, and a 1x1
// "head rechannel" from the sum of the layers' activations to headSize rows.
struct WaveNetLayerArrayShape
{
    int inputSize = 1;
    int conditionSize = 1;
    int headSize = 1;
    int channels = 1;
    int kernelSize = 1;
    std::vector<int> dilations;
    Activation activation = Activation::tanh;
    bool gated = false;
    bool headBias = false;
};

// How many weights a file of these arrays holds, the trailing head scale
// included. The sizes must already be checked to be small (NamFileReader).
size_t countWaveNetWeights (const std::vector<WaveNetLayerArrayShape>& arrays) noexcept;

// The network of a .nam WaveNet, run a block at a time. Every layer's input is
// kept with its own history (what its dilated taps reach back to), one row per
// channel with time contiguous, so each step is a run of multiply-adds over
// many frames at once: the kernels vectorise across time, which serves every
// channel count alike (2 channels as well as 16). Frames short of a lane group
// (a block of one, the rest of an odd block) go one by one instead, vectorised
// across the outputs, so no frame is computed that is not asked for.
//
// A layer of an array of C channels, kernel size K and dilation d, over the
// layer input x (C rows) and the condition c (the model's input sample):
//   z = conv_d (x) + mix (c)                    (K taps, d apart; conv has a bias)
//   a = act (z)                  or, gated:  act (z[0..C)) * sigmoid (z[C..2C))
//   head += a;  next x = x + 1x1 (a)            (1x1 with a bias)
// The first array's head starts at zero, a later one's at the head rechannel
// of the array before it; the model's output is head scale times the last
// array's head rechannel.
class WaveNetModel
{
public:
    static constexpr int chunkFrames = 128;

    // weights in the file's order, exactly countWaveNetWeights (arrays) of
    // them, and arrays checked to chain (see NamFileReader). Allocates every
    // buffer; process never does.
    WaveNetModel (std::vector<WaveNetLayerArrayShape> arrays, const std::vector<float>& weights, KernelChoice kernel);

    // Any count; the model's state carries over from call to call.
    void process (const float* input, float* output, int count) noexcept;

    // Silence in every layer's history.
    void reset() noexcept;

    // Samples of input one output sample depends on.
    int getReceptiveField() const noexcept { return receptiveField; }
    KernelChoice getKernel() const noexcept { return kernel; }

private:
    struct Layer
    {
        int dilation = 1;
        std::vector<float> convWeights; // [conv outputs][channels * kernel taps + condition rows]
        std::vector<float> convBias;
        std::vector<float> outWeights; // [channels][channels]
        std::vector<float> outBias;
        std::vector<float> input;      // channels rows of bufferLength frames
        // The same weights row by row, outputs padded to lane groups, for
        // one frame at a time; a gated layer's gate outputs start at the
        // padded channel count.
        std::vector<float> convByRow, convBiasPadded, outByRow, outBiasPadded;
    };

    struct LayerArray
    {
        WaveNetLayerArrayShape shape;
        std::vector<float> rechannelWeights; // [channels][input rows]
        std::vector<float> headWeights;      // [head rows][channels]
        std::vector<float> headBias;
        std::vector<Layer> layers;
        std::vector<float> activations; // conv outputs rows of chunkFrames
        std::vector<float> headSum;     // channels rows
        std::vector<float> output;      // channels rows: the last layer's result
        std::vector<float> headOutput;  // head rows
        int paddedChannels = 0, paddedHead = 0;
        std::vector<float> rechannelByRow, headByRow, headBiasPadded;
        std::vector<float> frameOutput, frameHeadOutput; // one frame's output and head
    };

    void processChunk (const float* input, float* output, int count, const KernelTable& table) noexcept;
    float processFrame (float input) noexcept;
    void prepareFrameWeights (LayerArray& array);
    void runArray (size_t index, int frames, const KernelTable& table) noexcept;
    void rewindHistory() noexcept;
    float* layerRow (Layer& layer, int channel) noexcept
    {
        return layer.input.data() + (size_t) channel * (size_t) bufferLength;
    }

    std::vector<LayerArray> arrays;
    float headScale = 0.0f;
    KernelChoice kernel;
    const KernelTable* kernels;
    int receptiveField = 1;
    int longestHistory = 0;
    int bufferLength = 0;
    int position = 0;
    std::vector<float> condition;
    std::vector<float> zeros;
    std::vector<float*> outRows;
    std::vector<const float*> addRows;
    std::vector<float*> headRows;
    std::vector<float> frameInputs, frameSums, frameResidual, frameHead;
    std::vector<const float*> inRows;
};
} // namespace Vantor::UserModels
