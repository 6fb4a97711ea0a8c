#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "UserModel.h"

namespace Vantor::UserModels
{
// A model ready to play, or the one-line reason there is none.
struct ModelLoadResult
{
    std::unique_ptr<UserModel> model;
    std::string error;

    static ModelLoadResult failure (std::string reason) { return { nullptr, std::move (reason) }; }
};

// A standard WaveNet file is about 300 kB of text; this leaves room for the
// largest LSTMs and WaveNets the loader accepts.
constexpr juce::int64 maximumModelFileBytes = 16 * 1024 * 1024;

// Reads a .nam file (first-generation WaveNet or LSTM) or one of Vantor's own
// model files, whichever the content is (not the file name). Every size is
// checked against the limits and every count against the config before a
// weight is read; on any fault nothing is built. For the worker, never the
// audio thread: it reads the file and allocates.
ModelLoadResult readModelFile (const juce::File& file, KernelChoice kernel = fastestKernel());
ModelLoadResult readModelText (const char* text, size_t size, KernelChoice kernel = fastestKernel());
ModelLoadResult readModelDocument (const nlohmann::json& document, KernelChoice kernel = fastestKernel());
} // namespace Vantor::UserModels
