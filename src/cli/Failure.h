#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

namespace Vantor::Cli
{
// Why a step of the run could not go on: one line for the user.
struct Failure
{
    juce::String message;
};

// Every error goes out as one line under the program's name; returns the
// exit code of a failed run.
inline int fail (std::ostream& err, const juce::String& message)
{
    err << "vantor-render: " << message << std::endl;
    return 1;
}
} // namespace Vantor::Cli
