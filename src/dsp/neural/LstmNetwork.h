#pragma once

#include <cstddef>
#include <nlohmann/json_fwd.hpp>

// One LSTM layer of the amp and pedal models: 2 inputs (audio sample,
// conditioning), 32 hidden units. The weights are kept transposed relative to
// the model file ([input][unit] instead of [unit][input]) so that a forward
// step is a run of broadcast-multiply-accumulates over contiguous rows of
// units; every row is cache-line aligned so any lane width loads it cleanly.
struct alignas (64) LstmLayer
{
    static constexpr int inputSize = 2;
    static constexpr int hiddenSize = 32;

    alignas (64) float h[hiddenSize] {};

    alignas (64) float Wf[inputSize][hiddenSize] {};
    alignas (64) float Wi[inputSize][hiddenSize] {};
    alignas (64) float Wo[inputSize][hiddenSize] {};
    alignas (64) float Wc[inputSize][hiddenSize] {};

    alignas (64) float Uf[hiddenSize][hiddenSize] {};
    alignas (64) float Ui[hiddenSize][hiddenSize] {};
    alignas (64) float Uo[hiddenSize][hiddenSize] {};
    alignas (64) float Uc[hiddenSize][hiddenSize] {};

    // Sums of the file's input and hidden biases, added once at load time.
    alignas (64) float bf[hiddenSize] {};
    alignas (64) float bi[hiddenSize] {};
    alignas (64) float bo[hiddenSize] {};
    alignas (64) float bc[hiddenSize] {};

    // Gate activations of the last step; candidateSum holds the candidate's
    // pre-activation. Kept in the layer so a step needs no stack arrays.
    alignas (64) float ft[hiddenSize] {};
    alignas (64) float it[hiddenSize] {};
    alignas (64) float ot[hiddenSize] {};
    alignas (64) float candidateSum[hiddenSize] {};
    alignas (64) float c[hiddenSize] {};
};

struct alignas (64) DenseLayer
{
    float w[LstmLayer::hiddenSize] {};
    float bias = 0.0f;
};

// Fills layer and dense from a parsed model file ("state_dict" tensors in the
// PyTorch LSTM layout, gate blocks input, forget, candidate, output). Every
// tensor is checked for shape and finite values first; on any fault nothing
// is written and false comes back. The hidden and cell state are left alone.
bool loadModelWeights (const nlohmann::json& document, LstmLayer& layer, DenseLayer& dense) noexcept;

// The per-sample model: LSTM, dense output and a skip connection from the
// audio input. forward neither allocates nor locks.
class LstmNetwork
{
public:
    // The same step in different lane widths. fourLane is the reference form
    // (baseline SSE on x86-64); the wider ones are picked at run time when the
    // processor has them; scalar is the fallback for compilers without vector
    // extensions.
    enum class Kernel
    {
        scalar,
        fourLane,
        avx2,
        avx512
    };

    LstmNetwork() noexcept;
    // Falls back to the fastest supported kernel when the requested one is not.
    explicit LstmNetwork (Kernel requestedKernel) noexcept;

    static bool isKernelSupported (Kernel kernel) noexcept;
    static Kernel fastestKernel() noexcept;
    static const char* getKernelName (Kernel kernel) noexcept;
    Kernel getKernel() const noexcept { return kernel; }
    // Runs the following steps with another kernel (the fastest supported
    // one when it is not), keeping weights and state. Not for the audio thread.
    void setKernel (Kernel requestedKernel) noexcept;

    // One time step; returns the dense output plus the sample. A non-finite
    // input or output clears the state and gives 0, so one bad sample cannot
    // poison every later one.
    float forward (float sample, float conditioning) noexcept;

    bool loadWeights (const nlohmann::json& document) noexcept { return loadModelWeights (document, lstm, dense); }

    void clearState() noexcept;

    // The recurrent state (hidden and cell values) alone, not the weights.
    void copyStateFrom (const LstmNetwork& other) noexcept;
    bool hasSameStateAs (const LstmNetwork& other) const noexcept;

    LstmLayer& getLstmLayer() noexcept { return lstm; }
    const LstmLayer& getLstmLayer() const noexcept { return lstm; }
    DenseLayer& getDenseLayer() noexcept { return dense; }
    const DenseLayer& getDenseLayer() const noexcept { return dense; }

    using StepFunction = float (*) (LstmLayer&, const DenseLayer&, float sample, float conditioning) noexcept;

private:
    DenseLayer dense;
    LstmLayer lstm;
    Kernel kernel;
    StepFunction step;
};

// The activation approximations of the forward step, evaluated through the
// four-lane code (scalar where that is unavailable); exposed for checking.
namespace NeuralActivations
{
float exp (float x) noexcept;
float tanh (float x) noexcept;
float sigmoid (float x) noexcept;
} // namespace NeuralActivations
