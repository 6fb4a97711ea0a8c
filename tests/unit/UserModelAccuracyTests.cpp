// The engine's forward pass of every architecture a user may load, against
// the independent numpy pass of tools/user_models (exact activations, double
// precision), on the exporter's random-weight files: the four first-generation
// WaveNet sizes, the rest of the WaveNet family (gating, other kernel sizes
// and activations, three arrays), .nam LSTMs and Vantor's own LSTMs, with
// every kernel this machine has and host-like block sizes.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "dsp/neural/user/ModelFileReader.h"
#include "support/AllocationCounter.h"
#include "support/UserModelCases.h"

using namespace Vantor::UserModels;

namespace
{
constexpr float toleranceAbsolute = 1.0e-5f;

std::vector<KernelChoice> supportedKernels()
{
    std::vector<KernelChoice> kernels;
    for (auto kernel : { KernelChoice::scalar, KernelChoice::fourLane, KernelChoice::avx2 })
        if (isKernelSupported (kernel))
            kernels.push_back (kernel);
    return kernels;
}

std::vector<float> run (UserModel& model, const std::vector<float>& input, int blockSize, float knob)
{
    std::vector<float> output (input.size(), 0.0f);
    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        const auto count = std::min ((size_t) blockSize, input.size() - start);
        model.process (input.data() + start, output.data() + start, (int) count, knob);
    }
    return output;
}

// The largest difference and where it is.
std::pair<float, size_t> largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    std::pair<float, size_t> worst { 0.0f, 0 };
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        if (! (std::abs (a[i] - b[i]) <= worst.first))
            worst = { std::abs (a[i] - b[i]), i };
    return worst;
}
} // namespace

TEST (UserModelAccuracy, EveryArchitectureMatchesTheNumpyPassAtEveryBlockSizeAndKernel)
{
    const auto input = UserModelCases::testInput();
    for (const auto& name : UserModelCases::names())
    {
        const auto expected = UserModelCases::reference (name);
        ASSERT_EQ (expected.size(), input.size()) << name;
        const auto document = UserModelCases::document (name);

        for (const auto kernel : supportedKernels())
        {
            auto loaded = readModelDocument (document, kernel);
            ASSERT_NE (loaded.model, nullptr) << name << ": " << loaded.error;
            EXPECT_EQ (loaded.model->getKernel(), kernel);

            // The scalar form only once: it is the slow one. 61 frames are
            // whole lane groups and a rest, which takes the narrower kernels.
            const std::vector<int> blockSizes = kernel == KernelChoice::scalar ? std::vector<int> { 64 }
                                                                                : std::vector<int> { 1, 61, 64, 4096 };
            for (const int blockSize : blockSizes)
            {
                loaded.model->reset();
                const auto [difference, at] = largestDifference (run (*loaded.model, input, blockSize, UserModelCases::knob()), expected);
                EXPECT_LE (difference, toleranceAbsolute)
                    << name << " kernel " << (int) kernel << " block " << blockSize << " at sample " << at;
            }
        }
    }
}

// The exporter's files say what they are; a file without a rate is at 48 kHz.
TEST (UserModelAccuracy, FilesReportTheirKindRateKnobAndMetadata)
{
    struct Expected
    {
        const char* name;
        ModelInfo::Kind kind;
        double sampleRateHz;
        bool takesConditioning;
    };
    const Expected table[] = {
        { "standard", ModelInfo::Kind::namWaveNet, 48000.0, false },
        { "lite", ModelInfo::Kind::namWaveNet, 48000.0, false }, // no "sample_rate" in the file
        { "nano", ModelInfo::Kind::namWaveNet, 44100.0, false },
        { "lstm-3x8", ModelInfo::Kind::namLstm, 48000.0, false },
        { "vantor-knob-12", ModelInfo::Kind::vantorLstm, 48000.0, true },
        { "vantor-2x20-44k", ModelInfo::Kind::vantorLstm, 44100.0, false },
    };
    for (const auto& row : table)
    {
        const auto loaded = readModelDocument (UserModelCases::document (row.name));
        ASSERT_NE (loaded.model, nullptr) << row.name << ": " << loaded.error;
        const auto& info = loaded.model->getInfo();
        EXPECT_EQ (info.kind, row.kind) << row.name;
        EXPECT_EQ (info.sampleRateHz, row.sampleRateHz) << row.name;
        EXPECT_EQ (info.takesConditioning, row.takesConditioning) << row.name;
    }

    const auto info = readModelDocument (UserModelCases::document ("standard")).model->getInfo();
    EXPECT_EQ (info.name, "standard");
    EXPECT_EQ (info.author, "Vantor tests");
    EXPECT_EQ (info.gear(), "Quillon Random standard");
    EXPECT_EQ (info.gearType, "amp");
    EXPECT_EQ (info.version, "0.5.4");
    EXPECT_EQ (info.loudnessDb, -18.5);
    EXPECT_EQ (info.inputLevelDbu, 12.0);
    EXPECT_EQ (info.outputLevelDbu, 6.0);
}

// Block by block the engine works in place of the audio thread: nothing
// allocated, whatever the block size, and the knob of a knob model counts.
TEST (UserModelAccuracy, ProcessingAllocatesNothing)
{
    const auto input = UserModelCases::testInput();
    std::vector<float> output (input.size());
    for (const auto* name : { "standard", "gated-relu-hardtanh", "lstm-1x24", "vantor-knob-12" })
    {
        auto loaded = readModelDocument (UserModelCases::document (name));
        ASSERT_NE (loaded.model, nullptr) << name;
        AllocationCounter::Scope scope;
        for (const int blockSize : { 1, 3, 64, 1000 })
            loaded.model->process (input.data(), output.data(), blockSize, 0.5f);
        loaded.model->reset();
        EXPECT_EQ (scope.allocations(), 0u) << name;
    }
}

// A non-finite sample is not kept: the model plays on, finite.
TEST (UserModelAccuracy, NonFiniteInputLeavesFiniteOutput)
{
    auto input = UserModelCases::testInput();
    input.resize (512);
    input[100] = std::numeric_limits<float>::quiet_NaN();
    input[200] = std::numeric_limits<float>::infinity();
    for (const auto* name : { "standard", "lstm-1x24", "vantor-knob-12" })
    {
        auto loaded = readModelDocument (UserModelCases::document (name));
        ASSERT_NE (loaded.model, nullptr) << name;
        const auto output = run (*loaded.model, input, 64, 0.5f);
        EXPECT_TRUE (std::all_of (output.begin(), output.end(), [] (float v) { return std::isfinite (v); })) << name;
    }
}

// A second channel's model is a copy: from the same state it plays the same.
TEST (UserModelAccuracy, AClonePlaysExactlyLikeItsOriginal)
{
    const auto input = UserModelCases::testInput();
    for (const auto* name : { "three-arrays", "lstm-3x8", "vantor-knob-12" })
    {
        auto original = readModelDocument (UserModelCases::document (name)).model;
        ASSERT_NE (original, nullptr) << name;
        std::vector<float> warmUp (100);
        original->process (input.data(), warmUp.data(), 100, 0.5f);
        const auto copy = original->clone();
        EXPECT_EQ (copy->getInfo().name, original->getInfo().name);

        std::vector<float> fromOriginal (input.size()), fromCopy (input.size());
        original->process (input.data(), fromOriginal.data(), (int) input.size(), 0.5f);
        copy->process (input.data(), fromCopy.data(), (int) input.size(), 0.5f);
        EXPECT_EQ (fromOriginal, fromCopy) << name;
    }
}
