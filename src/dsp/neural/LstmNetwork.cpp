#include "LstmNetwork.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>

#include "LstmKernelImpl.h"
#include "LstmKernels.h"

namespace
{
#if defined(__GNUC__) || defined(__clang__)
constexpr int referenceWidth = 4;
#else
constexpr int referenceWidth = 1;
#endif

float forwardScalar (LstmLayer& layer, const DenseLayer& dense, float sample, float conditioning) noexcept
{
    return lstmForwardStep<1> (layer, dense, sample, conditioning);
}

float forwardFourLane (LstmLayer& layer, const DenseLayer& dense, float sample, float conditioning) noexcept
{
    return lstmForwardStep<referenceWidth> (layer, dense, sample, conditioning);
}

LstmNetwork::StepFunction stepFunctionFor (LstmNetwork::Kernel kernel) noexcept
{
    switch (kernel)
    {
        case LstmNetwork::Kernel::scalar: return forwardScalar;
#if VANTOR_HAS_X86_KERNELS
        case LstmNetwork::Kernel::avx2: return lstmForwardStepAvx2;
        case LstmNetwork::Kernel::avx512: return lstmForwardStepAvx512;
#endif
        default: return forwardFourLane;
    }
}

// ---------------------------------------------------------------------------
// Model file reading

constexpr int gateRows = 4 * LstmLayer::hiddenSize;

// PyTorch stacks the gate blocks as input, forget, candidate, output.
constexpr int inputGateBlock = 0;
constexpr int forgetGateBlock = 1;
constexpr int candidateBlock = 2;
constexpr int outputGateBlock = 3;

bool readNumber (const nlohmann::json& value, float& destination)
{
    if (! value.is_number())
        return false;
    const auto number = value.get<double>();
    if (! std::isfinite (number) || std::abs (number) > std::numeric_limits<float>::max())
        return false;
    destination = static_cast<float> (number);
    return true;
}

const nlohmann::json* findTensor (const nlohmann::json& document, const char* key)
{
    const nlohmann::json::json_pointer pointer (std::string ("/state_dict/") + key);
    if (! document.is_object() || ! document.contains (pointer))
        return nullptr;
    return &document.at (pointer);
}

// Reads a rows x columns tensor (nested arrays, row-major) into destination.
bool readMatrix (const nlohmann::json& document, const char* key, int rows, int columns, float* destination)
{
    const auto* tensor = findTensor (document, key);
    if (tensor == nullptr || ! tensor->is_array() || tensor->size() != static_cast<size_t> (rows))
        return false;

    for (int row = 0; row < rows; ++row)
    {
        const auto& values = (*tensor)[static_cast<size_t> (row)];
        if (! values.is_array() || values.size() != static_cast<size_t> (columns))
            return false;
        for (int column = 0; column < columns; ++column)
            if (! readNumber (values[static_cast<size_t> (column)], destination[row * columns + column]))
                return false;
    }
    return true;
}

bool readVector (const nlohmann::json& document, const char* key, int length, float* destination)
{
    const auto* tensor = findTensor (document, key);
    if (tensor == nullptr || ! tensor->is_array() || tensor->size() != static_cast<size_t> (length))
        return false;
    for (int i = 0; i < length; ++i)
        if (! readNumber ((*tensor)[static_cast<size_t> (i)], destination[i]))
            return false;
    return true;
}

struct FileTensors
{
    std::array<float, gateRows * LstmLayer::inputSize> weightIh;
    std::array<float, gateRows * LstmLayer::hiddenSize> weightHh;
    std::array<float, gateRows> biasIh;
    std::array<float, gateRows> biasHh;
    std::array<float, LstmLayer::hiddenSize> linearWeight;
    float linearBias;
};

bool readFileTensors (const nlohmann::json& document, FileTensors& tensors)
{
    return readMatrix (document, "rec.weight_ih_l0", gateRows, LstmLayer::inputSize, tensors.weightIh.data())
           && readMatrix (document, "rec.weight_hh_l0", gateRows, LstmLayer::hiddenSize, tensors.weightHh.data())
           && readVector (document, "rec.bias_ih_l0", gateRows, tensors.biasIh.data())
           && readVector (document, "rec.bias_hh_l0", gateRows, tensors.biasHh.data())
           && readMatrix (document, "lin.weight", 1, LstmLayer::hiddenSize, tensors.linearWeight.data())
           && readVector (document, "lin.bias", 1, &tensors.linearBias);
}

void transposeGate (const FileTensors& tensors, int block, float (&w)[LstmLayer::inputSize][LstmLayer::hiddenSize],
                    float (&u)[LstmLayer::hiddenSize][LstmLayer::hiddenSize], float (&bias)[LstmLayer::hiddenSize])
{
    constexpr int units = LstmLayer::hiddenSize;
    for (int k = 0; k < units; ++k)
    {
        const int row = block * units + k;
        for (int n = 0; n < LstmLayer::inputSize; ++n)
            w[n][k] = tensors.weightIh[static_cast<size_t> (row * LstmLayer::inputSize + n)];
        for (int j = 0; j < units; ++j)
            u[j][k] = tensors.weightHh[static_cast<size_t> (row * units + j)];
        bias[k] = tensors.biasIh[static_cast<size_t> (row)] + tensors.biasHh[static_cast<size_t> (row)];
    }
}
} // namespace

bool loadModelWeights (const nlohmann::json& document, LstmLayer& layer, DenseLayer& dense) noexcept
{
    try
    {
        // Read everything before touching the layer, so a bad file changes nothing.
        auto tensors = std::make_unique<FileTensors>();
        if (! readFileTensors (document, *tensors))
            return false;

        transposeGate (*tensors, forgetGateBlock, layer.Wf, layer.Uf, layer.bf);
        transposeGate (*tensors, inputGateBlock, layer.Wi, layer.Ui, layer.bi);
        transposeGate (*tensors, outputGateBlock, layer.Wo, layer.Uo, layer.bo);
        transposeGate (*tensors, candidateBlock, layer.Wc, layer.Uc, layer.bc);

        for (int k = 0; k < LstmLayer::hiddenSize; ++k)
            dense.w[k] = tensors->linearWeight[static_cast<size_t> (k)];
        dense.bias = tensors->linearBias;
        return true;
    }
    catch (...)
    {
        return false;
    }
}

// ---------------------------------------------------------------------------

LstmNetwork::LstmNetwork() noexcept : LstmNetwork (fastestKernel())
{
}

LstmNetwork::LstmNetwork (Kernel requestedKernel) noexcept
    : kernel (isKernelSupported (requestedKernel) ? requestedKernel : fastestKernel()),
      step (stepFunctionFor (kernel))
{
}

bool LstmNetwork::isKernelSupported (Kernel requested) noexcept
{
    switch (requested)
    {
        case Kernel::scalar: return true;
        case Kernel::fourLane: return true;
#if VANTOR_HAS_X86_KERNELS
        case Kernel::avx2: return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
        case Kernel::avx512: return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx2")
                                    && __builtin_cpu_supports ("fma");
#endif
        default: return false;
    }
}

void LstmNetwork::setKernel (Kernel requestedKernel) noexcept
{
    kernel = isKernelSupported (requestedKernel) ? requestedKernel : fastestKernel();
    step = stepFunctionFor (kernel);
}

const char* LstmNetwork::getKernelName (Kernel which) noexcept
{
    switch (which)
    {
        case Kernel::scalar: return "scalar";
        case Kernel::fourLane: return "fourLane";
        case Kernel::avx2: return "avx2";
        case Kernel::avx512: return "avx512";
    }
    return "unknown";
}

LstmNetwork::Kernel LstmNetwork::fastestKernel() noexcept
{
    for (auto candidate : { Kernel::avx512, Kernel::avx2 })
        if (isKernelSupported (candidate))
            return candidate;
    return Kernel::fourLane;
}

float LstmNetwork::forward (float sample, float conditioning) noexcept
{
    if (! (std::isfinite (sample) && std::isfinite (conditioning)))
    {
        clearState();
        return 0.0f;
    }

    const auto output = step (lstm, dense, sample, conditioning);
    if (! std::isfinite (output))
    {
        clearState();
        return 0.0f;
    }
    return output;
}

void LstmNetwork::clearState() noexcept
{
    for (int k = 0; k < LstmLayer::hiddenSize; ++k)
    {
        lstm.h[k] = 0.0f;
        lstm.c[k] = 0.0f;
    }
}

void LstmNetwork::copyStateFrom (const LstmNetwork& other) noexcept
{
    std::memcpy (lstm.h, other.lstm.h, sizeof lstm.h);
    std::memcpy (lstm.c, other.lstm.c, sizeof lstm.c);
}

bool LstmNetwork::hasSameStateAs (const LstmNetwork& other) const noexcept
{
    // A different kernel may round differently, so it counts as a different state.
    return kernel == other.kernel
           && std::memcmp (lstm.h, other.lstm.h, sizeof lstm.h) == 0
           && std::memcmp (lstm.c, other.lstm.c, sizeof lstm.c) == 0;
}

// ---------------------------------------------------------------------------

namespace NeuralActivations
{
float exp (float x) noexcept
{
    using L = Lanes<referenceWidth>;
    float lanes[referenceWidth];
    L::store (lanes, approximateExp<L> (L::broadcast (x)));
    return lanes[0];
}

float tanh (float x) noexcept
{
    using L = Lanes<referenceWidth>;
    float lanes[referenceWidth];
    L::store (lanes, approximateTanh<L> (L::broadcast (x)));
    return lanes[0];
}

float sigmoid (float x) noexcept
{
    using L = Lanes<referenceWidth>;
    float lanes[referenceWidth];
    L::store (lanes, approximateSigmoid<L> (L::broadcast (x)));
    return lanes[0];
}
} // namespace NeuralActivations
