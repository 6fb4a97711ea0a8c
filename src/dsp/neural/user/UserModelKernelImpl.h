#pragma once

// The user models' inner loops, written once over a lane type and compiled by
// each kernel translation unit with its own instruction set. Internal linkage
// throughout, for the reason LstmKernelImpl.h gives.

#include "dsp/neural/LstmKernelImpl.h"
#include "UserModelKernels.h"

namespace
{
using Vantor::UserModels::Activation;

// Output rows computed together: each weight broadcast feeds tileFrames
// vectors, each loaded input vector feeds up to maximumTileOutputs rows, which
// keeps twelve accumulators in flight on sixteen registers.
constexpr int maximumTileOutputs = 6;
constexpr int tileVectors = 2;

template <typename L, int width, int outputs>
inline void productTile (float* const* out, const float* const* add, const float* bias, const float* weights,
                         const float* const* rows, int rowCount, int frames) noexcept
{
    using Float = typename L::Float;
    constexpr int step = width * tileVectors;

    for (int t = 0; t < frames; t += step)
    {
        Float sums[outputs][tileVectors];
#pragma GCC unroll 8
        for (int o = 0; o < outputs; ++o)
#pragma GCC unroll 4
            for (int v = 0; v < tileVectors; ++v)
                sums[o][v] = add != nullptr ? L::load (add[o] + t + v * width) + bias[o] : L::broadcast (bias[o]);

        for (int r = 0; r < rowCount; ++r)
        {
            Float x[tileVectors];
#pragma GCC unroll 4
            for (int v = 0; v < tileVectors; ++v)
                x[v] = L::load (rows[r] + t + v * width);
#pragma GCC unroll 8
            for (int o = 0; o < outputs; ++o)
            {
                const Float w = L::broadcast (weights[o * rowCount + r]);
#pragma GCC unroll 4
                for (int v = 0; v < tileVectors; ++v)
                    sums[o][v] += w * x[v];
            }
        }

#pragma GCC unroll 8
        for (int o = 0; o < outputs; ++o)
#pragma GCC unroll 4
            for (int v = 0; v < tileVectors; ++v)
                L::store (out[o] + t + v * width, sums[o][v]);
    }
}

template <int width>
void matrixProductKernel (float* const* out, const float* const* add, const float* bias, const float* weights,
                          int outputs, const float* const* rows, int rowCount, int frames) noexcept
{
    using L = Lanes<width>;
    for (int first = 0; first < outputs; first += maximumTileOutputs)
    {
        const auto* const tileAdd = add != nullptr ? add + first : nullptr;
        const auto* const tileWeights = weights + first * rowCount;
        switch (std::min (maximumTileOutputs, outputs - first))
        {
            case 1: productTile<L, width, 1> (out + first, tileAdd, bias + first, tileWeights, rows, rowCount, frames); break;
            case 2: productTile<L, width, 2> (out + first, tileAdd, bias + first, tileWeights, rows, rowCount, frames); break;
            case 3: productTile<L, width, 3> (out + first, tileAdd, bias + first, tileWeights, rows, rowCount, frames); break;
            case 4: productTile<L, width, 4> (out + first, tileAdd, bias + first, tileWeights, rows, rowCount, frames); break;
            case 5: productTile<L, width, 5> (out + first, tileAdd, bias + first, tileWeights, rows, rowCount, frames); break;
            default: productTile<L, width, 6> (out + first, tileAdd, bias + first, tileWeights, rows, rowCount, frames); break;
        }
    }
}

template <typename L, Activation activation>
inline typename L::Float activate (typename L::Float x) noexcept
{
    using Float = typename L::Float;
    if constexpr (activation == Activation::tanh)
        return approximateTanh<L> (x);
    else if constexpr (activation == Activation::hardTanh)
        return L::maximum (L::minimum (x, L::broadcast (1.0f)), L::broadcast (-1.0f));
    else if constexpr (activation == Activation::relu)
        return L::maximum (x, L::broadcast (0.0f));
    else if constexpr (activation == Activation::leakyRelu)
        return L::maximum (x, x * 0.01f); // the slope PyTorch takes when none is given
    else if constexpr (activation == Activation::sigmoid)
        return approximateSigmoid<L> (x);
    else if constexpr (activation == Activation::silu)
        return x * approximateSigmoid<L> (x);
    else if constexpr (activation == Activation::hardSwish)
        return x * L::maximum (L::minimum (x + 3.0f, L::broadcast (6.0f)), L::broadcast (0.0f)) * (1.0f / 6.0f);
    else
    {
        const Float magnitude = L::fromBits (L::toBits (x) & 0x7fffffff);
        return x / (magnitude + 1.0f);
    }
}

template <int width, Activation activation>
void activateRow (float* values, const float* gates, int frames) noexcept
{
    using L = Lanes<width>;
    for (int t = 0; t < frames; t += width)
    {
        auto value = activate<L, activation> (L::load (values + t));
        if (gates != nullptr)
            value = value * approximateSigmoid<L> (L::load (gates + t));
        L::store (values + t, value);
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
        const Float input = approximateSigmoid<L> (L::load (gates + k));
        const Float forget = approximateSigmoid<L> (L::load (gates + paddedUnits + k));
        const Float candidate = approximateTanh<L> (L::load (gates + 2 * paddedUnits + k));
        const Float output = approximateSigmoid<L> (L::load (gates + 3 * paddedUnits + k));
        const Float newCell = forget * L::load (cell + k) + input * candidate;
        L::store (cell + k, newCell);
        L::store (hidden + k, output * approximateTanh<L> (newCell));
    }
}

template <int width>
Vantor::UserModels::KernelTable makeKernelTable() noexcept
{
    return { width * tileVectors, matrixProductKernel<width>, activateKernel<width>, activateGatedKernel<width>, accumulateKernel<width>,
             lstmStepKernel<width> };
}
} // namespace
