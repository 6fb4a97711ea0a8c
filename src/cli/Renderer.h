#pragma once

#include <atomic>
#include <iosfwd>
#include <juce_core/juce_core.h>

namespace Vantor::Cli
{
// Re-amps audio files through the processor. Returns the process exit code
// (non-zero when any file failed); everything a user needs to read goes to
// out (results) and err (errors, progress: a bar when err is a terminal, a
// line per tenth otherwise). Errors are one line each and never leave a
// partial output file. When stopSignal becomes non-zero (a signal handler
// stores the signal's number) the workers stop, unfinished outputs are
// removed and the exit code is 128 plus the signal's number.
int runRenderer (const juce::StringArray& arguments, std::ostream& out, std::ostream& err, bool errIsTerminal = false,
                 const std::atomic<int>* stopSignal = nullptr);
} // namespace Vantor::Cli
