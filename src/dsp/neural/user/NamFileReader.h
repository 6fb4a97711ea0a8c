#pragma once

#include "ModelFileReader.h"

namespace Vantor::UserModels
{
// A parsed .nam document (it has an "architecture"): a first-generation
// (0.5.x) WaveNet or LSTM, or the reason it is refused.
ModelLoadResult readNamDocument (const nlohmann::json& document, KernelChoice kernel);
} // namespace Vantor::UserModels
