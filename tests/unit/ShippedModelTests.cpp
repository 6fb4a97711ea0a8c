// The two shipped model files must load through the validating loader and
// reproduce the exporter's float32 reference run, sample for sample. A
// re-exported model without a regenerated fixture fails here.
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "BinaryData.h"
#include "dsp/neural/LstmNetwork.h"
#include "dsp/neural/NeuralModelProcessor.h"
#include "support/TestSupport.h"

namespace
{
nlohmann::json readReference()
{
    std::ifstream stream (VANTOR_TEST_DATA_DIR "/model_reference.json");
    return nlohmann::json::parse (stream);
}
} // namespace

TEST (ShippedModels, LoadAndMatchTheExportersReferenceRun)
{
    const auto reference = readReference();
    const auto conditioning = reference.at ("conditioning").get<float>();
    const auto input = reference.at ("input").get<std::vector<float>>();

    const std::pair<const char*, const char*> models[] = { { "ts808_json", "ts808.json" },
                                                            { "jcm800zr_json", "jcm800zr.json" } };
    for (const auto& [resourceName, fileName] : models)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (resourceName, size);
        ASSERT_NE (data, nullptr) << resourceName;

        LstmNetwork network;
        ASSERT_TRUE (network.loadWeights (nlohmann::json::parse (data, data + size))) << fileName;

        const auto expected = reference.at ("expected").at (fileName).get<std::vector<float>>();
        ASSERT_EQ (expected.size(), input.size());
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_NEAR (network.forward (input[i], conditioning), expected[i], 1.0e-4f) << fileName << " sample " << i;
    }
}

// The shipped models' memory is short enough for the warm-up a bypassed
// element runs when switched back on: the output crossfades from the
// converted input to a network within a hair of one that never stopped (never
// leaving the range between the two: no click), and soon is the same.
TEST (ShippedModels, SwitchingABypassedElementOnSoundsLikeItNeverStopped)
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 256, bypassedBlocks = 100, totalBlocks = 140;
    for (const auto* resourceName : { "ts808_json", "jcm800zr_json" })
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (resourceName, size);
        ASSERT_NE (data, nullptr) << resourceName;

        NeuralModelProcessor switched, alwaysOn, neverOn;
        for (auto* element : { &switched, &alwaysOn, &neverOn })
        {
            element->prepare ({ sampleRate, (juce::uint32) blockSize, 1 });
            ASSERT_TRUE (element->loadModel (data, (size_t) size));
            element->setConditioning (0.8f);
        }

        // From the switch on, the warm-up, the crossfade and the converters'
        // lag take this long; 10 ms later the network must sound as if it had
        // never stopped.
        const auto settled = (int) std::ceil ((NeuralModelProcessor::warmUpSamples + NeuralModelProcessor::fadeInSamples)
                                              * sampleRate / NeuralModelProcessor::internalSampleRate)
                             + switched.getLatencySamples() + (int) (0.01 * sampleRate);
        ASSERT_LT (bypassedBlocks * blockSize + settled, totalBlocks * blockSize - blockSize);

        float largestSignal = 0.0f, outside = 0.0f, settledDifference = 0.0f;
        juce::AudioBuffer<float> a (1, blockSize), b (1, blockSize), c (1, blockSize);
        for (int block = 0; block < totalBlocks; ++block)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto t = (double) (block * blockSize + i) / sampleRate;
                const auto sample = (float) (0.3 * std::sin (2.0 * TestSupport::pi * 110.0 * t)
                                             + 0.1 * std::sin (2.0 * TestSupport::pi * 330.0 * t));
                a.setSample (0, i, sample);
                b.setSample (0, i, sample);
                c.setSample (0, i, sample);
            }
            juce::dsp::AudioBlock<float> blockA (a), blockB (b), blockC (c);
            juce::dsp::ProcessContextReplacing<float> contextA (blockA), contextB (blockB), contextC (blockC);
            contextA.isBypassed = block < bypassedBlocks;
            contextC.isBypassed = true;
            switched.process (contextA);
            alwaysOn.process (contextB);
            neverOn.process (contextC);

            if (block < bypassedBlocks)
                continue;
            for (int i = 0; i < blockSize; ++i)
            {
                const auto output = a.getSample (0, i), warm = b.getSample (0, i), dry = c.getSample (0, i);
                largestSignal = std::max (largestSignal, std::abs (warm));
                outside = std::max (outside, std::max (std::min (dry, warm) - output, output - std::max (dry, warm)));
                if ((block - bypassedBlocks) * blockSize + i >= settled)
                    settledDifference = std::max (settledDifference, std::abs (output - warm));
            }
        }
        std::cout << resourceName << ": signal " << largestSignal << ", furthest outside converted input and warm network "
                  << outside << ", once settled " << settledDifference << std::endl;
        EXPECT_LT (outside, 0.01f * largestSignal) << resourceName << ": a click at the switch";
        EXPECT_LT (settledDifference, 1.0e-4f * largestSignal) << resourceName;
    }
}
