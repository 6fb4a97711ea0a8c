#pragma once

#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "Failure.h"
#include "processor/MainProcessor.h"

namespace Vantor::Cli
{
// Parameters as text: the --list-params table and the --set values, each in
// the parameter's own units.

// One line per parameter: ID, name, range, default, group and unit.
void listParameters (MainProcessor& processor, std::ostream& out);

// Sets each ID=VALUE in turn; the first one that names no parameter or no
// value of it stops the rest.
std::optional<Failure> applyAssignments (MainProcessor& processor,
                                         const std::vector<std::pair<juce::String, juce::String>>& assignments);
} // namespace Vantor::Cli
