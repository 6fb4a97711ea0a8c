#pragma once

#include <juce_core/juce_core.h>

#include "core/FileKind.h"

namespace Vantor::Cli
{
// The kind of a path, asked without opening it (core/FileKind.h).
using Files::FileKind;
using Files::kindOf;
using Files::describe;

// An existing file nobody may write to (no write permission bit, whoever
// runs the program, root included), or that this process may not write.
bool isWriteProtected (const juce::File& file);

// Two paths name the same file when they reach the same inode: through
// symbolic links, hard links, "..", or the same name twice. Paths that do not
// exist are the same only when they spell the same absolute path.
bool isSameFile (const juce::File& a, const juce::File& b);
} // namespace Vantor::Cli
