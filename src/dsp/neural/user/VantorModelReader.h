#pragma once

#include "ModelFileReader.h"

namespace Vantor::UserModels
{
// A parsed model in Vantor's own format (it has a "state_dict"): PyTorch LSTM
// layers "rec.*_l<n>" and a linear output "lin", of any hidden size, with the
// audio sample and optionally a knob as inputs.
ModelLoadResult readVantorDocument (const nlohmann::json& document, KernelChoice kernel);
} // namespace Vantor::UserModels
