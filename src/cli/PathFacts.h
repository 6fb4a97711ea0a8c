#pragma once

#include <juce_core/juce_core.h>

namespace Vantor::Cli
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

// An existing file nobody may write to (no write permission bit, whoever
// runs the program, root included), or that this process may not write.
bool isWriteProtected (const juce::File& file);

// Two paths name the same file when they reach the same inode: through
// symbolic links, hard links, "..", or the same name twice. Paths that do not
// exist are the same only when they spell the same absolute path.
bool isSameFile (const juce::File& a, const juce::File& b);
} // namespace Vantor::Cli
