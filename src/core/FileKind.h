#pragma once

#include <juce_core/juce_core.h>

namespace Vantor::Files
{
// What the file system says about a path, asked without opening it: opening a
// FIFO or a device to find out what it is would block or have side effects.
enum class FileKind
{
    missing,
    regular,
    directory,
    fifo,
    characterDevice,
    blockDevice,
    socket,
    other
};

// Follows symbolic links, so a link to a regular file is a regular file and a
// dangling link is missing.
FileKind kindOf (const juce::File& file);

// "a directory", "a FIFO (named pipe)", ... for messages.
juce::String describe (FileKind kind);
} // namespace Vantor::Files
