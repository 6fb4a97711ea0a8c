#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace Vantor::Files
{
// The whole content of a regular file of at most maximumBytes, or nothing.
//
// Files named from outside (a preset path on the command line, a link in the
// user preset folder) may be anything. A device such as /dev/zero reports a
// size of 0 and never ends, and opening a FIFO blocks until a writer comes:
// neither is opened. A symbolic link counts as what it points to. At most
// maximumBytes + 1 bytes are read, so a file that grows while it is read
// cannot make this read more.
std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, juce::int64 maximumBytes);

// True when the path (after following links) names a regular file; checked
// without opening it.
bool isRegularFile (const juce::File& file);
} // namespace Vantor::Files
