#pragma once

// The user models' inner loops, written once over a lane type and compiled by
// each kernel translation unit with its own instruction set. Internal linkage
// throughout, for the reason LstmKernelImpl.h gives.

#include "dsp/neural/LstmKernelImpl.h"
#include "UserModelKernels.h"

namespace
{
using Vantor::UserModels::Activation;

// 1 / d for d >= 1: the processor's estimate refined by one Newton step
// (relative error about 1e-7) where there is one, a division elsewhere.
template <typename L, int width>
inline typename L::Float reciprocal (typename L::Float d) noexcept
{
#if VANTOR_X86_MIN_MAX && (defined(__GNUC__) || defined(__clang__))
    if constexpr (width == 8)
    {
        using Float = typename L::Float;
        const Float estimate = (Float) _mm256_rcp_ps ((__m256) d);
        return estimate * (2.0f - d * estimate);
    }
    else
#endif
        return 1.0f / d;
}

// The capture formats' activations need be right to about 1e-6, not to the
// last bit. tanh is an odd rational function, x P(x^2) / Q(x^2) of degree 4
// over 4, fitted by least squares on |x| <= 7.99 (tools/user_models/fit_tanh.py)
// and held there beyond: at most 3.1e-7 from tanh anywhere, in single
// precision, with no exponential and one reciprocal. The sigmoid is the same
// function, 1/2 + tanh (x/2) / 2.
constexpr float tanhClampLimit = 7.99f;
constexpr float tanhNumerator[] = { 0.999999463558197f, 0.1337021142244339f, 0.0034846526104956865f,
                                    2.0502013285295106e-05f, 1.3344604532505855e-08f };
constexpr float tanhDenominator[] = { 1.0f, 0.46703407168388367f, 0.025830529630184174f, 0.00032709119841456413f,
                                      7.742951879663451e-07f };

template <typename L, int width>
inline typename L::Float fastTanh (typename L::Float x) noexcept
{
    using Float = typename L::Float;
    const Float z = L::maximum (L::minimum (x, L::broadcast (tanhClampLimit)), L::broadcast (-tanhClampLimit));
    const Float s = z * z;
    const Float p = (((tanhNumerator[4] * s + tanhNumerator[3]) * s + tanhNumerator[2]) * s + tanhNumerator[1]) * s
                    + tanhNumerator[0];
    const Float q = (((tanhDenominator[4] * s + tanhDenominator[3]) * s + tanhDenominator[2]) * s + tanhDenominator[1]) * s
                    + tanhDenominator[0];
    return z * p * reciprocal<L, width> (q);
}

template <typename L, int width>
inline typename L::Float fastSigmoid (typename L::Float x) noexcept
{
    return 0.5f + 0.5f * fastTanh<L, width> (x * 0.5f);
}

template <typename L, int width, Activation activation>
inline typename L::Float activate (typename L::Float x) noexcept
{
    using Float = typename L::Float;
    if constexpr (activation == Activation::tanh)
        return fastTanh<L, width> (x);
    else if constexpr (activation == Activation::hardTanh)
        return L::maximum (L::minimum (x, L::broadcast (1.0f)), L::broadcast (-1.0f));
    else if constexpr (activation == Activation::relu)
        return L::maximum (x, L::broadcast (0.0f));
    else if constexpr (activation == Activation::leakyRelu)
        return L::maximum (x, x * 0.01f); // the slope PyTorch takes when none is given
    else if constexpr (activation == Activation::sigmoid)
        return fastSigmoid<L, width> (x);
    else if constexpr (activation == Activation::silu)
        return x * fastSigmoid<L, width> (x);
    else if constexpr (activation == Activation::hardSwish)
        return x * L::maximum (L::minimum (x + 3.0f, L::broadcast (6.0f)), L::broadcast (0.0f)) * (1.0f / 6.0f);
    else
    {
        const Float magnitude = L::fromBits (L::toBits (x) & 0x7fffffff);
        return x / (magnitude + 1.0f);
    }
}

// Output rows computed together, and the lane groups of frames each weight
// broadcast feeds: a tile keeps up to twelve accumulators in flight without
// running out of sixteen registers, and the fewer its rows, the more frames
// it covers, so each loaded input vector and each broadcast weight feed
// several multiply-adds.
constexpr int maximumTileOutputs = 6;

template <int outputs>
constexpr int tileVectorsFor() noexcept
{
    return outputs <= 2 ? 4 : 2;
}

// With a head (a layer's convolution without gating), each sum goes through
// the activation before it is stored and is added to the head's row as well,
// while it is still in a register.
template <typename L, int width, int outputs, int vectors, Activation activation>
inline void productTileFrames (float* const* out, const float* const* add, const float* bias, const float* weights,
                               const float* const* rows, int rowCount, int t, float* const* head) noexcept
{
    using Float = typename L::Float;
    Float sums[outputs][vectors];
#pragma GCC unroll 8
    for (int o = 0; o < outputs; ++o)
#pragma GCC unroll 8
        for (int v = 0; v < vectors; ++v)
            sums[o][v] = add != nullptr ? L::load (add[o] + t + v * width) + bias[o] : L::broadcast (bias[o]);

    for (int r = 0; r < rowCount; ++r)
    {
        Float x[vectors];
#pragma GCC unroll 8
        for (int v = 0; v < vectors; ++v)
            x[v] = L::load (rows[r] + t + v * width);
#pragma GCC unroll 8
        for (int o = 0; o < outputs; ++o)
        {
            const Float w = L::broadcast (weights[o * rowCount + r]);
#pragma GCC unroll 8
            for (int v = 0; v < vectors; ++v)
                sums[o][v] += w * x[v];
        }
    }

#pragma GCC unroll 8
    for (int o = 0; o < outputs; ++o)
#pragma GCC unroll 8
        for (int v = 0; v < vectors; ++v)
        {
            if (head == nullptr)
                L::store (out[o] + t + v * width, sums[o][v]);
            else
            {
                const Float activated = activate<L, width, activation> (sums[o][v]);
                L::store (out[o] + t + v * width, activated);
                float* const headRow = head[o] + t + v * width;
                L::store (headRow, L::load (headRow) + activated);
            }
        }
}

template <typename L, int width, int outputs, Activation activation>
inline void productTile (float* const* out, const float* const* add, const float* bias, const float* weights,
                         const float* const* rows, int rowCount, int frames, float* const* head) noexcept
{
    constexpr int vectors = tileVectorsFor<outputs>();
    int t = 0;
    for (; t + vectors * width <= frames; t += vectors * width)
        productTileFrames<L, width, outputs, vectors, activation> (out, add, bias, weights, rows, rowCount, t, head);
    // What is left is whole lane groups, fewer than a tile's.
    for (; t < frames; t += width)
        productTileFrames<L, width, outputs, 1, activation> (out, add, bias, weights, rows, rowCount, t, head);
}

template <int width, Activation activation = Activation::tanh>
void matrixProductWith (float* const* out, const float* const* add, const float* bias, const float* weights,
                        int outputs, const float* const* rows, int rowCount, int frames, float* const* head) noexcept
{
    using L = Lanes<width>;
    // Rows shared out evenly between the tiles: 8 as 4 + 4, not 6 + 2.
    const int tiles = (outputs + maximumTileOutputs - 1) / maximumTileOutputs;
    for (int tile = 0, first = 0; tile < tiles; ++tile)
    {
        const int size = (outputs - first) / (tiles - tile);
        const auto* const tileAdd = add != nullptr ? add + first : nullptr;
        const auto* const tileWeights = weights + first * rowCount;
        auto* const* const tileHead = head != nullptr ? head + first : nullptr;
        switch (size)
        {
            case 1: productTile<L, width, 1, activation> (out + first, tileAdd, bias + first, tileWeights, rows, rowCount, frames, tileHead); break;
            case 2: productTile<L, width, 2, activation> (out + first, tileAdd, bias + first, tileWeights, rows, rowCount, frames, tileHead); break;
            case 3: productTile<L, width, 3, activation> (out + first, tileAdd, bias + first, tileWeights, rows, rowCount, frames, tileHead); break;
            case 4: productTile<L, width, 4, activation> (out + first, tileAdd, bias + first, tileWeights, rows, rowCount, frames, tileHead); break;
            case 5: productTile<L, width, 5, activation> (out + first, tileAdd, bias + first, tileWeights, rows, rowCount, frames, tileHead); break;
            default: productTile<L, width, 6, activation> (out + first, tileAdd, bias + first, tileWeights, rows, rowCount, frames, tileHead); break;
        }
        first += size;
    }
}

template <int width>
void matrixProductKernel (float* const* out, const float* const* add, const float* bias, const float* weights,
                          int outputs, const float* const* rows, int rowCount, int frames) noexcept
{
    matrixProductWith<width> (out, add, bias, weights, outputs, rows, rowCount, frames, nullptr);
}

template <int width>
void convolveActivateKernel (float* const* out, float* const* head, const float* bias, const float* weights, int outputs,
                             const float* const* rows, int rowCount, int frames, Activation activation) noexcept
{
    switch (activation)
    {
        case Activation::tanh: matrixProductWith<width, Activation::tanh> (out, nullptr, bias, weights, outputs, rows, rowCount, frames, head); break;
        case Activation::hardTanh: matrixProductWith<width, Activation::hardTanh> (out, nullptr, bias, weights, outputs, rows, rowCount, frames, head); break;
        case Activation::relu: matrixProductWith<width, Activation::relu> (out, nullptr, bias, weights, outputs, rows, rowCount, frames, head); break;
        case Activation::leakyRelu: matrixProductWith<width, Activation::leakyRelu> (out, nullptr, bias, weights, outputs, rows, rowCount, frames, head); break;
        case Activation::sigmoid: matrixProductWith<width, Activation::sigmoid> (out, nullptr, bias, weights, outputs, rows, rowCount, frames, head); break;
        case Activation::silu: matrixProductWith<width, Activation::silu> (out, nullptr, bias, weights, outputs, rows, rowCount, frames, head); break;
        case Activation::hardSwish: matrixProductWith<width, Activation::hardSwish> (out, nullptr, bias, weights, outputs, rows, rowCount, frames, head); break;
        case Activation::softsign: matrixProductWith<width, Activation::softsign> (out, nullptr, bias, weights, outputs, rows, rowCount, frames, head); break;
    }
}

template <int width, Activation activation>
void activateRow (float* values, const float* gates, int frames) noexcept
{
    using L = Lanes<width>;
    for (int t = 0; t < frames; t += width)
    {
        const auto value = activate<L, width, activation> (L::load (values + t));
        L::store (values + t, gates == nullptr ? value : value * fastSigmoid<L, width> (L::load (gates + t)));
    }
}

// Up to four output vectors at once, the rows taken in two interleaved runs:
// eight chains of multiply-adds in flight at most.
template <typename L, int width, int vectors>
inline void frameProductVectors (float* out, const float* bias, const float* weights, int outputs, const float* inputs,
                                 int rowCount) noexcept
{
    using Float = typename L::Float;
    Float sums[2][vectors];
#pragma GCC unroll 4
    for (int v = 0; v < vectors; ++v)
    {
        sums[0][v] = L::load (bias + v * width);
        sums[1][v] = L::broadcast (0.0f);
    }
    int r = 0;
    for (; r + 1 < rowCount; r += 2)
    {
        const Float first = L::broadcast (inputs[r]), second = L::broadcast (inputs[r + 1]);
        const float* const row = weights + (size_t) r * (size_t) outputs;
#pragma GCC unroll 4
        for (int v = 0; v < vectors; ++v)
        {
            sums[0][v] += first * L::load (row + v * width);
            sums[1][v] += second * L::load (row + outputs + v * width);
        }
    }
    if (r < rowCount)
    {
        const Float last = L::broadcast (inputs[r]);
#pragma GCC unroll 4
        for (int v = 0; v < vectors; ++v)
            sums[0][v] += last * L::load (weights + (size_t) r * (size_t) outputs + v * width);
    }
#pragma GCC unroll 4
    for (int v = 0; v < vectors; ++v)
        L::store (out + v * width, sums[0][v] + sums[1][v]);
}

template <int width>
void frameProductKernel (float* out, const float* bias, const float* weights, int outputs, const float* inputs,
                         int rowCount) noexcept
{
    using L = Lanes<width>;
    constexpr int widest = 4 * width;
    for (int first = 0; first < outputs; first += widest)
    {
        float* const o = out + first;
        const float* const b = bias + first;
        const float* const w = weights + first;
        switch (std::min (widest, outputs - first) / width)
        {
            case 1: frameProductVectors<L, width, 1> (o, b, w, outputs, inputs, rowCount); break;
            case 2: frameProductVectors<L, width, 2> (o, b, w, outputs, inputs, rowCount); break;
            case 3: frameProductVectors<L, width, 3> (o, b, w, outputs, inputs, rowCount); break;
            default: frameProductVectors<L, width, 4> (o, b, w, outputs, inputs, rowCount); break;
        }
    }
}

template <int width>
void activateGatedKernel (float* values, const float* gates, int frames, Activation activation) noexcept
{
    switch (activation)
    {
        case Activation::tanh: activateRow<width, Activation::tanh> (values, gates, frames); break;
        case Activation::hardTanh: activateRow<width, Activation::hardTanh> (values, gates, frames); break;
        case Activation::relu: activateRow<width, Activation::relu> (values, gates, frames); break;
        case Activation::leakyRelu: activateRow<width, Activation::leakyRelu> (values, gates, frames); break;
        case Activation::sigmoid: activateRow<width, Activation::sigmoid> (values, gates, frames); break;
        case Activation::silu: activateRow<width, Activation::silu> (values, gates, frames); break;
        case Activation::hardSwish: activateRow<width, Activation::hardSwish> (values, gates, frames); break;
        case Activation::softsign: activateRow<width, Activation::softsign> (values, gates, frames); break;
    }
}

template <int width>
void activateKernel (float* values, int frames, Activation activation) noexcept
{
    activateGatedKernel<width> (values, nullptr, frames, activation);
}

template <int width>
void accumulateKernel (float* sum, const float* values, int frames) noexcept
{
    using L = Lanes<width>;
    for (int t = 0; t < frames; t += width)
        L::store (sum + t, L::load (sum + t) + L::load (values + t));
}

template <int width>
void lstmStepKernel (const float* columns, const float* bias, const float* inputs, int inputCount, float* gates,
                     float* cell, float* hidden, int paddedUnits) noexcept
{
    using L = Lanes<width>;
    using Float = typename L::Float;
    // 64 gate rows at a time: eight independent accumulators at eight lanes.
    constexpr int rowsPerPass = 64;
    constexpr int vectors = rowsPerPass / width;
    const int gateRows = 4 * paddedUnits;

    for (int first = 0; first < gateRows; first += rowsPerPass)
    {
        Float sums[vectors];
#pragma GCC unroll 64
        for (int v = 0; v < vectors; ++v)
            sums[v] = L::load (bias + first + v * width);
        for (int j = 0; j < inputCount; ++j)
        {
            const Float x = L::broadcast (inputs[j]);
            const float* const column = columns + (size_t) j * (size_t) gateRows + (size_t) first;
#pragma GCC unroll 64
            for (int v = 0; v < vectors; ++v)
                sums[v] += L::load (column + v * width) * x;
        }
#pragma GCC unroll 64
        for (int v = 0; v < vectors; ++v)
            L::store (gates + first + v * width, sums[v]);
    }

    for (int k = 0; k < paddedUnits; k += width)
    {
        const Float input = fastSigmoid<L, width> (L::load (gates + k));
        const Float forget = fastSigmoid<L, width> (L::load (gates + paddedUnits + k));
        const Float candidate = fastTanh<L, width> (L::load (gates + 2 * paddedUnits + k));
        const Float output = fastSigmoid<L, width> (L::load (gates + 3 * paddedUnits + k));
        const Float newCell = forget * L::load (cell + k) + input * candidate;
        L::store (cell + k, newCell);
        L::store (hidden + k, output * fastTanh<L, width> (newCell));
    }
}

template <int width>
Vantor::UserModels::KernelTable makeKernelTable() noexcept
{
    return { width, matrixProductKernel<width>, convolveActivateKernel<width>, frameProductKernel<width>,
             activateKernel<width>, activateGatedKernel<width>, accumulateKernel<width>,
             lstmStepKernel<width> };
}
} // namespace
