#pragma once

// The inner loops of the user models, as a table of functions. One table is
// compiled per lane width and instruction set (UserModelKernelImpl.h); a
// model picks its table once, at load, from what the processor offers.
namespace Vantor::UserModels
{
enum class Activation
{
    tanh,
    hardTanh,
    relu,
    leakyRelu,
    sigmoid,
    silu,
    hardSwish,
    softsign
};

struct KernelTable
{
    // Frames the frame loops step by: a frame count handed to a kernel is a
    // multiple of it, and every row is read and written up to there.
    int frameStep;

    // out[o][t] = bias[o] + (add ? add[o][t] : 0) + sum over r of weights[o * rowCount + r] * rows[r][t],
    // for o < outputs and t < frames (frames a multiple of the padding).
    // out and add are row pointers; add may be null.
    void (*matrixProduct) (float* const* out, const float* const* add, const float* bias, const float* weights,
                           int outputs, const float* const* rows, int rowCount, int frames) noexcept;

    // The same product without an addend, each sum put through the activation
    // before it is stored, and added to head[o][t] as well.
    void (*convolveActivate) (float* const* out, float* const* head, const float* bias, const float* weights,
                              int outputs, const float* const* rows, int rowCount, int frames,
                              Activation activation) noexcept;

    // One frame: out[o] = bias[o] + sum over r of inputs[r] * weights[r * outputs + o],
    // vectorised across the outputs (a multiple of 8) instead of time: for
    // blocks shorter than a lane group, where each weight would otherwise be
    // broadcast for a single frame.
    void (*frameProduct) (float* out, const float* bias, const float* weights, int outputs, const float* inputs,
                          int rowCount) noexcept;

    // values[t] = activation (values[t]) for t < frames.
    void (*activate) (float* values, int frames, Activation activation) noexcept;

    // values[t] = activation (values[t]) * sigmoid (gates[t]).
    void (*activateGated) (float* values, const float* gates, int frames, Activation activation) noexcept;

    // sum[t] += values[t].
    void (*accumulate) (float* sum, const float* values, int frames) noexcept;

    // One step of an LSTM layer whose units are padded to a multiple of 16:
    // gates = bias + sum over j of columns[j] * inputs[j] (inputs: the layer's
    // input then its previous hidden state, inputCount values; each column
    // holds the four gate blocks input, forget, candidate, output of
    // paddedUnits each), then the cell and hidden update in place.
    void (*lstmStep) (const float* columns, const float* bias, const float* inputs, int inputCount, float* gates,
                      float* cell, float* hidden, int paddedUnits) noexcept;
};

enum class KernelChoice
{
    scalar,
    fourLane,
    avx2
};

bool isKernelSupported (KernelChoice choice) noexcept;
KernelChoice fastestKernel() noexcept;
// The table of that choice, or of the fastest one when it is not supported.
const KernelTable& kernelTable (KernelChoice choice) noexcept;

// Per instruction set, defined in their own translation units.
const KernelTable& scalarKernels() noexcept;
const KernelTable& fourLaneKernels() noexcept;
const KernelTable& avx2Kernels() noexcept;
} // namespace Vantor::UserModels
