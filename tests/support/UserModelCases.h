#pragma once

// The model files of tools/user_models/make_user_models.py, rebuilt from
// tests/data/user_models/manifest.json: the manifest holds every case without
// its weights, which come from the same counter-based generator as in the
// tool, so these documents are exactly the files the tool writes. Each case's
// <name>.f32 is the tool's numpy forward pass over the test input.
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace UserModelCases
{
inline std::string dataFolder() { return VANTOR_TEST_DATA_DIR "/user_models/"; }

// splitmix64 of (seed, index), 24 bits scaled to [-1, 1), times scale.
inline std::vector<float> uniform (std::uint64_t seed, size_t count, float scale)
{
    std::vector<float> values (count);
    for (size_t i = 0; i < count; ++i)
    {
        std::uint64_t z = (seed << 32) + (std::uint64_t) (i + 1) * 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        const auto u = (float) ((double) (z >> 40) * (1.0 / 8388608.0) - 1.0);
        values[i] = scale * u;
    }
    return values;
}

inline const nlohmann::json& manifest()
{
    static const nlohmann::json document = []
    {
        std::ifstream stream (dataFolder() + "manifest.json");
        return nlohmann::json::parse (stream);
    }();
    return document;
}

inline std::vector<float> testInput()
{
    const auto& input = manifest().at ("input");
    return uniform (input.at ("seed").get<std::uint64_t>(), input.at ("length").get<size_t>(), input.at ("scale").get<float>());
}

inline float knob() { return manifest().at ("knob").get<float>(); }

inline std::vector<std::string> names()
{
    std::vector<std::string> result;
    for (const auto& model : manifest().at ("models"))
        result.push_back (model.at ("name").get<std::string>());
    return result;
}

inline const nlohmann::json& entry (const std::string& name)
{
    for (const auto& model : manifest().at ("models"))
        if (model.at ("name") == name)
            return model;
    throw std::runtime_error ("no model case " + name);
}

inline nlohmann::json document (const std::string& name)
{
    const auto& model = entry (name);
    auto result = model.at ("document");
    const auto& weights = model.at ("weights");
    const auto seed = weights.at ("seed").get<std::uint64_t>();
    const auto scale = weights.at ("scale").get<float>();

    if (model.at ("kind") == "nam")
    {
        result["weights"] = uniform (seed, weights.at ("count").get<size_t>(), scale);
        return result;
    }

    size_t total = 0;
    for (const auto& tensor : model.at ("tensors"))
    {
        size_t count = 1;
        for (const auto& size : tensor.at (1))
            count *= size.get<size_t>();
        total += count;
    }
    const auto stream = uniform (seed, total, scale);
    size_t at = 0;
    for (const auto& tensor : model.at ("tensors"))
    {
        const auto& shape = tensor.at (1);
        const auto key = tensor.at (0).get<std::string>();
        if (shape.size() == 1)
        {
            const auto length = shape.at (0).get<size_t>();
            result["state_dict"][key] = std::vector<float> (stream.begin() + (std::ptrdiff_t) at,
                                                            stream.begin() + (std::ptrdiff_t) (at + length));
            at += length;
        }
        else
        {
            auto rows = nlohmann::json::array();
            const auto height = shape.at (0).get<size_t>(), width = shape.at (1).get<size_t>();
            for (size_t row = 0; row < height; ++row, at += width)
                rows.push_back (std::vector<float> (stream.begin() + (std::ptrdiff_t) at,
                                                    stream.begin() + (std::ptrdiff_t) (at + width)));
            result["state_dict"][key] = rows;
        }
    }
    return result;
}

inline std::vector<float> reference (const std::string& name)
{
    std::ifstream stream (dataFolder() + entry (name).at ("reference").get<std::string>(), std::ios::binary);
    const std::vector<char> bytes ((std::istreambuf_iterator<char> (stream)), std::istreambuf_iterator<char>());
    std::vector<float> values (bytes.size() / sizeof (float));
    // Little-endian on every machine the tests run on.
    std::memcpy (values.data(), bytes.data(), values.size() * sizeof (float));
    return values;
}
} // namespace UserModelCases
