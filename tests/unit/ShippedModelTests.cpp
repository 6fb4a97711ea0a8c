// The two shipped model files must load through the validating loader and
// reproduce the exporter's float32 reference run, sample for sample. A
// re-exported model without a regenerated fixture fails here.
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "BinaryData.h"
#include "dsp/neural/LstmNetwork.h"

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
