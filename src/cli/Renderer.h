#pragma once

#include <iosfwd>
#include <juce_core/juce_core.h>

namespace Vantor::Cli
{
// Re-amps an audio file through the processor. Returns the process exit code;
// everything a user needs to read goes to out (results) and err (errors,
// progress). Errors are one line and never leave a partial output file.
int runRenderer (const juce::StringArray& arguments, std::ostream& out, std::ostream& err);
} // namespace Vantor::Cli
