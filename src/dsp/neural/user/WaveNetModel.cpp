#include "WaveNetModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Vantor::UserModels
{
namespace
{
int convOutputs (const WaveNetLayerArrayShape& shape) noexcept { return shape.gated ? 2 * shape.channels : shape.channels; }

int history (const WaveNetLayerArrayShape& shape, int dilation) noexcept { return (shape.kernelSize - 1) * dilation; }

constexpr int outputPadding = 8;
int padOutputs (int count) noexcept { return (count + outputPadding - 1) / outputPadding * outputPadding; }

// weights [outputs][rows] to [rows][padded], output o at column position (o).
template <typename Position>
std::vector<float> byRow (const std::vector<float>& weights, int outputs, int rows, int padded, Position position)
{
    std::vector<float> result ((size_t) rows * (size_t) padded, 0.0f);
    for (int o = 0; o < outputs; ++o)
        for (int r = 0; r < rows; ++r)
            result[(size_t) r * (size_t) padded + (size_t) position (o)] = weights[(size_t) o * (size_t) rows + (size_t) r];
    return result;
}

template <typename Position>
std::vector<float> padded (const std::vector<float>& values, int size, Position position)
{
    std::vector<float> result ((size_t) size, 0.0f);
    for (size_t o = 0; o < values.size(); ++o)
        result[(size_t) position ((int) o)] = values[o];
    return result;
}

// Reads the file's flat list in order.
struct WeightReader
{
    const std::vector<float>& weights;
    size_t next = 0;

    float take() noexcept { return weights[next++]; }
};
} // namespace

size_t countWaveNetWeights (const std::vector<WaveNetLayerArrayShape>& arrays) noexcept
{
    size_t total = 1; // the head scale
    for (const auto& shape : arrays)
    {
        const auto channels = (size_t) shape.channels, outputs = (size_t) convOutputs (shape);
        const auto perLayer = outputs * channels * (size_t) shape.kernelSize + outputs
                              + outputs * (size_t) shape.conditionSize + channels * channels + channels;
        total += channels * (size_t) shape.inputSize + shape.dilations.size() * perLayer
                 + (size_t) shape.headSize * channels + (shape.headBias ? (size_t) shape.headSize : 0);
    }
    return total;
}

// The file's flat list, as the exporter's description gives it (PyTorch's
// tensors flattened in order, each convolution [output][input][tap]): per
// array the rechannel [channels][inputs] (no bias); per layer the dilated
// convolution and its bias, the condition's mix-in (no bias), the 1x1 and its
// bias; the head rechannel [head][channels] and, with "head_bias", its bias;
// after the arrays the head scale. Where the description leaves it open, the
// plain reading: tap k of K reads the input (K - 1 - k) * d frames back (a
// causal PyTorch convolution, silence before the start), and a gated layer's
// first channels outputs go through the activation, the second through the
// sigmoid. The head scale is the list's last number, not the config's copy.
WaveNetModel::WaveNetModel (std::vector<WaveNetLayerArrayShape> shapes, const std::vector<float>& weights,
                            KernelChoice requestedKernel)
    : kernel (isKernelSupported (requestedKernel) ? requestedKernel : fastestKernel()),
      kernels (&kernelTable (kernel))
{
    WeightReader reader { weights };
    size_t widestRows = 1, widestOutputs = 1;

    for (auto& shape : shapes)
    {
        LayerArray array;
        array.shape = shape;
        const int channels = shape.channels, outputs = convOutputs (shape), taps = shape.kernelSize;
        const int convRows = channels * taps + shape.conditionSize;
        widestRows = std::max ({ widestRows, (size_t) convRows, (size_t) shape.inputSize, (size_t) channels });
        widestOutputs = std::max ({ widestOutputs, (size_t) outputs, (size_t) shape.headSize });

        array.rechannelWeights.resize ((size_t) channels * (size_t) shape.inputSize);
        for (auto& w : array.rechannelWeights)
            w = reader.take();

        for (const int dilation : shape.dilations)
        {
            Layer layer;
            layer.dilation = dilation;
            layer.convWeights.assign ((size_t) outputs * (size_t) convRows, 0.0f);
            // The file holds the convolution as [output][input channel][tap];
            // row (channel, tap) of the product reads that channel tap taps back.
            for (int o = 0; o < outputs; ++o)
                for (int c = 0; c < channels; ++c)
                    for (int k = 0; k < taps; ++k)
                        layer.convWeights[(size_t) (o * convRows + c * taps + k)] = reader.take();
            layer.convBias.resize ((size_t) outputs);
            for (auto& b : layer.convBias)
                b = reader.take();
            for (int o = 0; o < outputs; ++o)
                for (int c = 0; c < shape.conditionSize; ++c)
                    layer.convWeights[(size_t) (o * convRows + channels * taps + c)] = reader.take();
            layer.outWeights.resize ((size_t) channels * (size_t) channels);
            for (auto& w : layer.outWeights)
                w = reader.take();
            layer.outBias.resize ((size_t) channels);
            for (auto& b : layer.outBias)
                b = reader.take();

            longestHistory = std::max (longestHistory, history (shape, dilation));
            receptiveField += history (shape, dilation);
            array.layers.push_back (std::move (layer));
        }

        array.headWeights.resize ((size_t) shape.headSize * (size_t) channels);
        for (auto& w : array.headWeights)
            w = reader.take();
        array.headBias.assign ((size_t) shape.headSize, 0.0f);
        if (shape.headBias)
            for (auto& b : array.headBias)
                b = reader.take();

        prepareFrameWeights (array);
        array.activations.assign ((size_t) outputs * chunkFrames, 0.0f);
        array.headSum.assign ((size_t) channels * chunkFrames, 0.0f);
        array.output.assign ((size_t) channels * chunkFrames, 0.0f);
        array.headOutput.assign ((size_t) shape.headSize * chunkFrames, 0.0f);
        arrays.push_back (std::move (array));
    }
    headScale = reader.take();

    // Room for many chunks after the longest history, so the history is
    // moved back to the front only now and then.
    bufferLength = longestHistory + std::max (4 * longestHistory, 16 * chunkFrames);
    for (auto& array : arrays)
        for (auto& layer : array.layers)
            layer.input.assign ((size_t) array.shape.channels * (size_t) bufferLength, 0.0f);

    size_t widestPadded = 1;
    for (const auto& array : arrays)
        widestPadded = std::max ({ widestPadded, (size_t) (2 * array.paddedChannels), (size_t) array.paddedHead });
    frameInputs.assign (std::max (widestRows, widestPadded), 0.0f);
    frameSums.assign (widestPadded, 0.0f);
    frameResidual.assign (widestPadded, 0.0f);
    frameHead.assign (widestPadded, 0.0f);
    condition.assign (chunkFrames, 0.0f);
    zeros.assign (std::max (widestOutputs, widestPadded), 0.0f);
    outRows.resize (widestOutputs);
    addRows.resize (widestOutputs);
    headRows.resize (widestOutputs);
    inRows.resize (widestRows);
    position = longestHistory;
}

void WaveNetModel::prepareFrameWeights (LayerArray& array)
{
    const auto& shape = array.shape;
    const int channels = shape.channels, outputs = convOutputs (shape);
    const int convRows = channels * shape.kernelSize + shape.conditionSize;
    array.paddedChannels = padOutputs (channels);
    array.paddedHead = padOutputs (shape.headSize);
    const int paddedChannels = array.paddedChannels;
    const auto same = [] (int o) { return o; };
    // Gate outputs follow the padded activation outputs.
    const auto gatedAt = [channels, paddedChannels] (int o) { return o < channels ? o : paddedChannels + o - channels; };
    const int paddedConv = shape.gated ? 2 * paddedChannels : paddedChannels;

    array.rechannelByRow = byRow (array.rechannelWeights, channels, shape.inputSize, paddedChannels, same);
    array.headByRow = byRow (array.headWeights, shape.headSize, channels, array.paddedHead, same);
    array.headBiasPadded = padded (array.headBias, array.paddedHead, same);
    for (auto& layer : array.layers)
    {
        layer.convByRow = byRow (layer.convWeights, outputs, convRows, paddedConv, gatedAt);
        layer.convBiasPadded = padded (layer.convBias, paddedConv, gatedAt);
        layer.outByRow = byRow (layer.outWeights, channels, channels, paddedChannels, same);
        layer.outBiasPadded = padded (layer.outBias, paddedChannels, same);
    }
    array.frameOutput.assign ((size_t) paddedChannels, 0.0f);
    array.frameHeadOutput.assign ((size_t) array.paddedHead, 0.0f);
}

void WaveNetModel::reset() noexcept
{
    for (auto& array : arrays)
        for (auto& layer : array.layers)
            std::fill (layer.input.begin(), layer.input.end(), 0.0f);
    position = longestHistory;
}

void WaveNetModel::process (const float* input, float* output, int count) noexcept
{
    for (int done = 0; done < count;)
    {
        const int frames = std::min (chunkFrames, count - done);
        const int wholeGroups = frames / kernels->frameStep * kernels->frameStep;
        if (wholeGroups > 0)
        {
            processChunk (input + done, output + done, wholeGroups, *kernels);
            done += wholeGroups;
        }
        else
        {
            // Frames short of a lane group go one by one.
            for (int t = 0; t < frames; ++t)
                output[done + t] = processFrame (input[done + t]);
            done += frames;
        }
    }
}

void WaveNetModel::rewindHistory() noexcept
{
    for (auto& array : arrays)
        for (auto& layer : array.layers)
        {
            const int kept = history (array.shape, layer.dilation);
            for (int c = 0; c < array.shape.channels; ++c)
            {
                float* const row = layerRow (layer, c);
                std::memmove (row + longestHistory - kept, row + position - kept, (size_t) kept * sizeof (float));
            }
        }
    position = longestHistory;
}

void WaveNetModel::processChunk (const float* input, float* output, int count, const KernelTable& table) noexcept
{
    // The kernels run over whole lane groups; the frames past count are
    // computed on whatever the buffers hold there and never read back.
    const int step = table.frameStep;
    const int frames = (count + step - 1) / step * step;
    if (position + frames > bufferLength)
        rewindHistory();

    // A non-finite sample would stay in the history for a receptive field.
    for (int t = 0; t < count; ++t)
        condition[(size_t) t] = std::isfinite (input[t]) ? input[t] : 0.0f;
    std::fill (condition.begin() + count, condition.end(), 0.0f);

    for (size_t index = 0; index < arrays.size(); ++index)
        runArray (index, frames, table);

    const float* const head = arrays.back().headOutput.data();
    bool finite = true;
    for (int t = 0; t < count; ++t)
    {
        output[t] = headScale * head[t];
        finite = finite && std::isfinite (output[t]);
    }
    if (! finite)
    {
        reset();
        std::fill (output, output + count, 0.0f);
        return;
    }
    position += count;
}

void WaveNetModel::runArray (size_t index, int frames, const KernelTable& table) noexcept
{
    auto& array = arrays[index];
    const auto& shape = array.shape;
    const int channels = shape.channels, outputs = convOutputs (shape), taps = shape.kernelSize;
    const bool finalArray = index + 1 == arrays.size();
    const auto chunkRow = [] (std::vector<float>& rows, int row) { return rows.data() + (size_t) row * chunkFrames; };

    // The array's input: the model's input, or the array before's last layer.
    if (index == 0)
        inRows[0] = condition.data();
    else
        for (int i = 0; i < shape.inputSize; ++i)
            inRows[(size_t) i] = chunkRow (arrays[index - 1].output, i);

    for (int c = 0; c < channels; ++c)
        outRows[(size_t) c] = layerRow (array.layers.front(), c) + position;
    table.matrixProduct (outRows.data(), nullptr, zeros.data(), array.rechannelWeights.data(), channels,
                            inRows.data(), shape.inputSize, frames);

    if (index == 0)
        std::fill (array.headSum.begin(), array.headSum.end(), 0.0f);
    else
        std::copy (arrays[index - 1].headOutput.begin(), arrays[index - 1].headOutput.end(), array.headSum.begin());

    for (size_t l = 0; l < array.layers.size(); ++l)
    {
        auto& layer = array.layers[l];
        for (int c = 0; c < channels; ++c)
            for (int k = 0; k < taps; ++k)
                inRows[(size_t) (c * taps + k)] = layerRow (layer, c) + position - (taps - 1 - k) * layer.dilation;
        for (int c = 0; c < shape.conditionSize; ++c)
            inRows[(size_t) (channels * taps + c)] = condition.data();
        for (int o = 0; o < outputs; ++o)
            outRows[(size_t) o] = chunkRow (array.activations, o);
        const int convRows = channels * taps + shape.conditionSize;
        if (shape.gated)
        {
            table.matrixProduct (outRows.data(), nullptr, layer.convBias.data(), layer.convWeights.data(), outputs,
                                    inRows.data(), convRows, frames);
            for (int c = 0; c < channels; ++c)
            {
                float* const row = chunkRow (array.activations, c);
                table.activateGated (row, chunkRow (array.activations, channels + c), frames, shape.activation);
                table.accumulate (chunkRow (array.headSum, c), row, frames);
            }
        }
        else
        {
            for (int c = 0; c < channels; ++c)
                headRows[(size_t) c] = chunkRow (array.headSum, c);
            table.convolveActivate (outRows.data(), headRows.data(), layer.convBias.data(), layer.convWeights.data(),
                                       outputs, inRows.data(), convRows, frames, shape.activation);
        }

        // The last array's last layer feeds nothing but the head.
        const bool lastLayer = l + 1 == array.layers.size();
        if (lastLayer && finalArray)
            break;
        for (int c = 0; c < channels; ++c)
        {
            outRows[(size_t) c] = lastLayer ? chunkRow (array.output, c) : layerRow (array.layers[l + 1], c) + position;
            addRows[(size_t) c] = layerRow (layer, c) + position;
            inRows[(size_t) c] = chunkRow (array.activations, c);
        }
        table.matrixProduct (outRows.data(), addRows.data(), layer.outBias.data(), layer.outWeights.data(), channels,
                                inRows.data(), channels, frames);
    }

    for (int h = 0; h < shape.headSize; ++h)
    {
        outRows[(size_t) h] = chunkRow (array.headOutput, h);
    }
    for (int c = 0; c < channels; ++c)
        inRows[(size_t) c] = chunkRow (array.headSum, c);
    table.matrixProduct (outRows.data(), nullptr, array.headBias.data(), array.headWeights.data(), shape.headSize,
                            inRows.data(), channels, frames);
}
} // namespace Vantor::UserModels

namespace Vantor::UserModels
{
float WaveNetModel::processFrame (float input) noexcept
{
    if (position + 1 > bufferLength)
        rewindHistory();
    const float sample = std::isfinite (input) ? input : 0.0f;
    const KernelTable& table = *kernels;
    const float* arrayInput = &sample;

    for (size_t index = 0; index < arrays.size(); ++index)
    {
        auto& array = arrays[index];
        const auto& shape = array.shape;
        const int channels = shape.channels, taps = shape.kernelSize, paddedChannels = array.paddedChannels;
        const bool finalArray = index + 1 == arrays.size();

        table.frameProduct (frameResidual.data(), zeros.data(), array.rechannelByRow.data(), paddedChannels, arrayInput,
                            shape.inputSize);
        if (index == 0)
            std::fill (frameHead.begin(), frameHead.end(), 0.0f);
        else
            std::copy (arrays[index - 1].frameHeadOutput.begin(), arrays[index - 1].frameHeadOutput.end(), frameHead.begin());

        for (size_t l = 0; l < array.layers.size(); ++l)
        {
            auto& layer = array.layers[l];
            for (int c = 0; c < channels; ++c)
                layerRow (layer, c)[position] = frameResidual[(size_t) c];
            for (int c = 0; c < channels; ++c)
                for (int k = 0; k < taps; ++k)
                    frameInputs[(size_t) (c * taps + k)] = layerRow (layer, c)[position - (taps - 1 - k) * layer.dilation];
            for (int c = 0; c < shape.conditionSize; ++c)
                frameInputs[(size_t) (channels * taps + c)] = sample;

            const int paddedConv = shape.gated ? 2 * paddedChannels : paddedChannels;
            table.frameProduct (frameSums.data(), layer.convBiasPadded.data(), layer.convByRow.data(), paddedConv,
                                frameInputs.data(), channels * taps + shape.conditionSize);
            if (shape.gated)
                table.activateGated (frameSums.data(), frameSums.data() + paddedChannels, paddedChannels, shape.activation);
            else
                table.activate (frameSums.data(), paddedChannels, shape.activation);
            table.accumulate (frameHead.data(), frameSums.data(), paddedChannels);

            if (l + 1 == array.layers.size() && finalArray)
                break;
            // The residual: this layer's input plus the 1x1 of its activations.
            table.frameProduct (frameInputs.data(), layer.outBiasPadded.data(), layer.outByRow.data(), paddedChannels,
                                frameSums.data(), channels);
            for (int c = 0; c < channels; ++c)
                frameResidual[(size_t) c] += frameInputs[(size_t) c];
        }

        table.frameProduct (array.frameHeadOutput.data(), array.headBiasPadded.data(), array.headByRow.data(),
                            array.paddedHead, frameHead.data(), channels);
        std::copy (frameResidual.begin(), frameResidual.begin() + paddedChannels, array.frameOutput.begin());
        arrayInput = array.frameOutput.data();
    }

    const float result = headScale * arrays.back().frameHeadOutput[0];
    if (! std::isfinite (result))
    {
        reset();
        return 0.0f;
    }
    ++position;
    return result;
}
} // namespace Vantor::UserModels
