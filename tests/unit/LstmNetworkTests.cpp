#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "dsp/neural/LstmNetwork.h"
#include "support/AllocationCounter.h"
#include "support/StageSupport.h"

namespace
{
constexpr int hidden = LstmLayer::hiddenSize;
constexpr int gateRows = 4 * hidden;

using FileWeights = TestSupport::LstmModelTensors;

// Weight scales like a trained model's (PyTorch initialises to +-1/sqrt(32));
// the recurrence stays contractive, so rounding differences do not grow.
FileWeights makeRandomWeights (unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> inputScale (-1.0f, 1.0f), recurrentScale (-0.25f, 0.25f),
        biasScale (-0.5f, 0.5f);
    FileWeights weights;
    for (auto& row : weights.weightIh)
        for (auto& value : row)
            value = inputScale (generator);
    for (auto& row : weights.weightHh)
        for (auto& value : row)
            value = recurrentScale (generator);
    for (auto& value : weights.biasIh)
        value = biasScale (generator);
    for (auto& value : weights.biasHh)
        value = biasScale (generator);
    for (auto& value : weights.linearWeight)
        value = biasScale (generator);
    weights.linearBias = biasScale (generator);
    return weights;
}

nlohmann::json makeDocument (const FileWeights& weights) { return weights.toJson(); }

// The network as PyTorch defines it, straight from the file layout, in double
// precision with the library exp and tanh.
class ReferenceNetwork
{
public:
    explicit ReferenceNetwork (const FileWeights& fileWeights) : weights (fileWeights) {}

    double forward (double sample, double conditioning)
    {
        double gates[gateRows];
        for (int row = 0; row < gateRows; ++row)
        {
            double sum = weights.weightIh[(size_t) row][0] * sample + weights.weightIh[(size_t) row][1] * conditioning
                         + weights.biasIh[(size_t) row] + weights.biasHh[(size_t) row];
            for (int j = 0; j < hidden; ++j)
                sum += weights.weightHh[(size_t) row][(size_t) j] * h[j];
            gates[row] = sum;
        }

        const auto sigmoid = [] (double x) { return 1.0 / (1.0 + std::exp (-x)); };
        double output = weights.linearBias;
        for (int k = 0; k < hidden; ++k)
        {
            const double inputGate = sigmoid (gates[k]);
            const double forgetGate = sigmoid (gates[hidden + k]);
            const double candidate = std::tanh (gates[2 * hidden + k]);
            const double outputGate = sigmoid (gates[3 * hidden + k]);
            c[k] = forgetGate * c[k] + inputGate * candidate;
            h[k] = outputGate * std::tanh (c[k]);
            output += weights.linearWeight[(size_t) k] * h[k];
        }
        return output + sample;
    }

private:
    FileWeights weights;
    double h[hidden] {};
    double c[hidden] {};
};

// A guitar-like input: a few partials plus noise, with the conditioning
// drifting across its range.
struct TestInput
{
    std::vector<float> samples, conditioning;
};

TestInput makeTestInput (int length, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> noise (-0.2f, 0.2f);
    TestInput input;
    for (int i = 0; i < length; ++i)
    {
        const double t = i / 48000.0;
        input.samples.push_back ((float) (0.6 * std::sin (2.0 * M_PI * 110.0 * t) + 0.3 * std::sin (2.0 * M_PI * 331.0 * t))
                                 + noise (generator));
        input.conditioning.push_back ((float) (0.5 + 0.5 * std::sin (2.0 * M_PI * 3.0 * t)));
    }
    return input;
}

std::vector<LstmNetwork::Kernel> supportedKernels()
{
    std::vector<LstmNetwork::Kernel> kernels;
    for (auto kernel : { LstmNetwork::Kernel::scalar, LstmNetwork::Kernel::fourLane, LstmNetwork::Kernel::avx2,
                         LstmNetwork::Kernel::avx512 })
        if (LstmNetwork::isKernelSupported (kernel))
            kernels.push_back (kernel);
    return kernels;
}

std::vector<float> run (LstmNetwork& network, const TestInput& input, int first, int count)
{
    std::vector<float> outputs;
    for (int i = first; i < first + count; ++i)
        outputs.push_back (network.forward (input.samples[(size_t) i], input.conditioning[(size_t) i]));
    return outputs;
}

float nextUp (float x) { return std::nextafter (x, std::numeric_limits<float>::infinity()); }
float nextDown (float x) { return std::nextafter (x, -std::numeric_limits<float>::infinity()); }
} // namespace

// ---------------------------------------------------------------------------
// Activations

TEST (LstmActivations, ExpFollowsTheLibraryAndStopsCleanlyAtTheLimits)
{
    constexpr float limit = 88.3762589f;
    const float infinity = std::numeric_limits<float>::infinity();

    EXPECT_EQ (NeuralActivations::exp (limit), infinity);
    EXPECT_EQ (NeuralActivations::exp (1000.0f), infinity);
    EXPECT_EQ (NeuralActivations::exp (infinity), infinity);
    EXPECT_EQ (NeuralActivations::exp (-limit), 0.0f);
    EXPECT_EQ (NeuralActivations::exp (-1000.0f), 0.0f);
    EXPECT_EQ (NeuralActivations::exp (-infinity), 0.0f);

    // Just inside the limits the result is finite and never negative: the
    // exponent field must not wrap around at either end.
    float x = nextDown (limit);
    for (int i = 0; i < 2000; ++i, x = nextDown (x))
    {
        const auto value = NeuralActivations::exp (x);
        ASSERT_TRUE (std::isfinite (value)) << x;
        ASSERT_GT (value, 1.0e38f) << x;
    }
    x = nextUp (-limit);
    for (int i = 0; i < 2000; ++i, x = nextUp (x))
    {
        const auto value = NeuralActivations::exp (x);
        ASSERT_TRUE (std::isfinite (value)) << x;
        ASSERT_GE (value, 0.0f) << x;
        ASSERT_LT (value, 1.0e-37f) << x;
    }

    // Over the normal range the polynomial is good to a few units in the last place.
    for (double t = -87.0; t <= 88.0; t += 0.01)
    {
        const auto input = (float) t;
        const double expected = std::exp ((double) input);
        ASSERT_NEAR (NeuralActivations::exp (input), expected, 3.0e-7 * expected) << input;
    }
}

TEST (LstmActivations, TanhIsOddContinuousAtTheBranchAndSaturatesWithoutNaN)
{
    // Exactly odd: both signs go through the same magnitude computation.
    for (double t = 0.0; t < 12.0; t += 0.00731)
    {
        const auto x = (float) t;
        const auto positive = NeuralActivations::tanh (x);
        const auto negative = NeuralActivations::tanh (-x);
        const auto negatedPositive = -positive;
        ASSERT_EQ (std::memcmp (&negative, &negatedPositive, sizeof (float)), 0) << x;
    }

    // Across |x| = 0.625 the two branches meet within rounding: the function
    // stays monotonic and close to the library tanh on both sides.
    float x = 0.6f;
    float previous = NeuralActivations::tanh (x);
    for (; x < 0.65f; x = nextUp (x))
    {
        const auto value = NeuralActivations::tanh (x);
        ASSERT_GE (value, previous) << x;
        ASSERT_NEAR (value, std::tanh ((double) x), 2.5e-7) << x;
        previous = value;
    }
    EXPECT_NEAR (NeuralActivations::tanh (nextDown (0.625f)), NeuralActivations::tanh (0.625f), 3.0e-7);

    for (double t = -6.0; t <= 6.0; t += 0.001)
        ASSERT_NEAR (NeuralActivations::tanh ((float) t), std::tanh ((double) (float) t), 2.5e-7) << t;

    // Saturation is exact and never NaN, including where exp(2z) overflows.
    const float infinity = std::numeric_limits<float>::infinity();
    for (float big : { 10.0f, 44.1881294f, 44.2f, 1.0e30f, std::numeric_limits<float>::max(), infinity })
    {
        EXPECT_EQ (NeuralActivations::tanh (big), 1.0f) << big;
        EXPECT_EQ (NeuralActivations::tanh (-big), -1.0f) << big;
    }
    for (float big : { 100.0f, 1.0e30f, infinity })
    {
        EXPECT_EQ (NeuralActivations::sigmoid (big), 1.0f) << big;
        EXPECT_EQ (NeuralActivations::sigmoid (-big), 0.0f) << big;
    }
    EXPECT_EQ (NeuralActivations::sigmoid (0.0f), 0.5f);
}

// ---------------------------------------------------------------------------
// Forward step against the PyTorch definition

// Tolerance: each gate sum adds 35 float products of size up to ~2, so one
// step rounds by ~35 * 2^-24 * 2 = 4e-6 in the worst case and far less on
// average; the activations add a few ulp. Because these weights keep the
// recurrence contractive, the state error does not build up over time, and
// the output (|y| up to ~4) stays within a few 1e-6 of the double-precision
// model. 2e-5 leaves room for unlucky rounding but not for a wrong gate,
// weight or summation, which are off by 1e-2 or more.
TEST (LstmNetwork, EveryKernelMatchesADoublePrecisionPyTorchLstm)
{
    const auto weights = makeRandomWeights (7);
    // Through text, as the embedded files arrive.
    const auto document = nlohmann::json::parse (makeDocument (weights).dump());
    const auto input = makeTestInput (4000, 11);

    for (auto kernel : supportedKernels())
    {
        LstmNetwork network (kernel);
        ASSERT_EQ (network.getKernel(), kernel);
        ASSERT_TRUE (network.loadWeights (document));
        ReferenceNetwork reference (weights);

        double largestError = 0.0;
        for (size_t i = 0; i < input.samples.size(); ++i)
        {
            const auto expected = reference.forward (input.samples[i], input.conditioning[i]);
            const auto actual = network.forward (input.samples[i], input.conditioning[i]);
            largestError = std::max (largestError, std::abs (actual - expected));
        }
        EXPECT_LT (largestError, 2.0e-5) << "kernel " << (int) kernel;
    }
}

// The wide kernels fuse multiply and add and sum the dense layer in another
// order; that changes only the last bits, so they stay within a few float
// ulp of the four-lane form (|y| ~ 1: ulp 1.2e-7) over thousands of steps.
TEST (LstmNetwork, WideKernelsAgreeWithTheFourLaneFormWithinRounding)
{
    const auto document = makeDocument (makeRandomWeights (21));
    const auto input = makeTestInput (3000, 5);

    LstmNetwork fourLane (LstmNetwork::Kernel::fourLane);
    ASSERT_TRUE (fourLane.loadWeights (document));
    const auto expected = run (fourLane, input, 0, 3000);

    for (auto kernel : supportedKernels())
    {
        LstmNetwork network (kernel);
        ASSERT_TRUE (network.loadWeights (document));
        const auto actual = run (network, input, 0, 3000);
        for (size_t i = 0; i < actual.size(); ++i)
            ASSERT_NEAR (actual[i], expected[i], 2.0e-6f) << "kernel " << (int) kernel << " step " << i;
    }
}

TEST (LstmNetwork, SilenceSettlesToTheModelsConstantOffset)
{
    LstmNetwork network;
    ASSERT_TRUE (network.loadWeights (makeDocument (makeRandomWeights (3))));
    float output = 0.0f;
    for (int i = 0; i < 5000; ++i)
        output = network.forward (0.0f, 0.5f);
    EXPECT_NE (output, 0.0f);
    EXPECT_NEAR (network.forward (0.0f, 0.5f), output, 1.0e-6f);
}

TEST (LstmNetwork, ForwardDoesNotAllocate)
{
    LstmNetwork network;
    ASSERT_TRUE (network.loadWeights (makeDocument (makeRandomWeights (4))));
    const auto input = makeTestInput (1000, 2);

    AllocationCounter::Scope allocations;
    for (size_t i = 0; i < input.samples.size(); ++i)
        network.forward (input.samples[i], input.conditioning[i]);
    EXPECT_EQ (allocations.allocations(), 0u);
}

// ---------------------------------------------------------------------------
// Non-finite input

TEST (LstmNetwork, NonFiniteInputClearsTheStateInsteadOfPoisoningIt)
{
    const auto document = makeDocument (makeRandomWeights (9));
    const auto input = makeTestInput (600, 8);
    const float nan = std::numeric_limits<float>::quiet_NaN(), infinity = std::numeric_limits<float>::infinity();

    struct Case
    {
        float sample, conditioning;
    };
    for (const auto& bad : { Case { nan, 0.5f }, Case { infinity, 0.5f }, Case { -infinity, 0.5f }, Case { 0.1f, nan },
                             Case { 0.1f, infinity } })
    {
        LstmNetwork network;
        ASSERT_TRUE (network.loadWeights (document));
        run (network, input, 0, 300);

        EXPECT_EQ (network.forward (bad.sample, bad.conditioning), 0.0f);

        // From here on it behaves exactly like a network that starts from rest.
        LstmNetwork fresh;
        ASSERT_TRUE (fresh.loadWeights (document));
        EXPECT_EQ (run (network, input, 300, 300), run (fresh, input, 300, 300))
            << bad.sample << " / " << bad.conditioning;
    }
}

TEST (LstmNetwork, HugeFiniteInputsSaturateWithFiniteOutput)
{
    LstmNetwork network;
    ASSERT_TRUE (network.loadWeights (makeDocument (makeRandomWeights (12))));
    for (float sample : { 1.0e6f, -1.0e6f, 3.0e37f, -3.0e37f })
        for (float conditioning : { 0.0f, 1.0e30f, -1.0e30f })
        {
            EXPECT_TRUE (std::isfinite (network.forward (sample, conditioning))) << sample << " " << conditioning;
            for (float h : network.getLstmLayer().h)
                ASSERT_TRUE (std::isfinite (h));
        }
    EXPECT_TRUE (std::isfinite (network.forward (0.1f, 0.5f)));
}

// ---------------------------------------------------------------------------
// Model files

TEST (LstmModelFile, MalformedFilesAreRefusedAndLeaveTheWeightsAlone)
{
    const auto good = makeDocument (makeRandomWeights (31));
    const auto input = makeTestInput (500, 1);

    using Edit = std::function<void (nlohmann::json&)>;
    const auto tensors = [] (nlohmann::json& document) -> nlohmann::json& { return document["state_dict"]; };
    const std::vector<std::pair<const char*, Edit>> cases = {
        { "not an object", [] (nlohmann::json& d) { d = nlohmann::json::array ({ 1, 2, 3 }); } },
        { "no state_dict", [] (nlohmann::json& d) { d.erase ("state_dict"); } },
        { "missing lin.bias", [&] (nlohmann::json& d) { tensors (d).erase ("lin.bias"); } },
        { "missing rec.weight_hh_l0", [&] (nlohmann::json& d) { tensors (d).erase ("rec.weight_hh_l0"); } },
        { "127 gate rows", [&] (nlohmann::json& d) { tensors (d)["rec.weight_hh_l0"].erase (127); } },
        { "three input columns", [&] (nlohmann::json& d) { tensors (d)["rec.weight_ih_l0"][5].push_back (0.1); } },
        { "short hidden row", [&] (nlohmann::json& d) { tensors (d)["rec.weight_hh_l0"][64].erase (31); } },
        { "bias of 129", [&] (nlohmann::json& d) { tensors (d)["rec.bias_ih_l0"].push_back (0.0); } },
        { "flat lin.weight", [&] (nlohmann::json& d) { tensors (d)["lin.weight"] = tensors (d)["lin.weight"][0]; } },
        { "empty lin.bias", [&] (nlohmann::json& d) { tensors (d)["lin.bias"] = nlohmann::json::array(); } },
        { "string weight", [&] (nlohmann::json& d) { tensors (d)["rec.weight_hh_l0"][3][4] = "0.5"; } },
        { "null weight", [&] (nlohmann::json& d) { tensors (d)["rec.bias_hh_l0"][100] = nullptr; } },
        { "boolean weight", [&] (nlohmann::json& d) { tensors (d)["lin.weight"][0][0] = true; } },
        { "beyond float range", [&] (nlohmann::json& d) { tensors (d)["rec.weight_ih_l0"][0][0] = 1.0e39; } },
        { "tensor is a number", [&] (nlohmann::json& d) { tensors (d)["rec.bias_hh_l0"] = 1.0; } },
    };

    LstmNetwork control;
    ASSERT_TRUE (control.loadWeights (good));
    const auto expected = run (control, input, 0, 500);

    for (const auto& [name, edit] : cases)
    {
        auto bad = good;
        edit (bad);
        LstmNetwork network;
        ASSERT_TRUE (network.loadWeights (good));
        EXPECT_FALSE (network.loadWeights (bad)) << name;
        EXPECT_EQ (run (network, input, 0, 500), expected) << name;
    }
}

TEST (LstmModelFile, ReloadingTheSameFileMidStreamChangesNothing)
{
    const auto document = makeDocument (makeRandomWeights (17));
    const auto input = makeTestInput (800, 4);

    LstmNetwork steady, reloaded;
    ASSERT_TRUE (steady.loadWeights (document));
    ASSERT_TRUE (reloaded.loadWeights (document));
    const auto first = run (reloaded, input, 0, 400);
    EXPECT_EQ (first, run (steady, input, 0, 400));

    ASSERT_TRUE (reloaded.loadWeights (document));
    EXPECT_EQ (run (reloaded, input, 400, 400), run (steady, input, 400, 400));
}
