#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <ostream>

#include "RenderOptions.h"

namespace Vantor::Cli
{
// Renders what the command line names (one file, or every input into the -o
// folder) on a pool of worker threads, one processor per file, then reports
// each file: a summary line, or all of them as JSON. Returns the exit code:
// 128 plus the signal's number when stopSignal was set during the run.
int runJobs (const Options& options, const juce::File& cwd, std::ostream& out, std::ostream& err, bool errIsTerminal,
             const std::atomic<int>* stopSignal = nullptr);
} // namespace Vantor::Cli
