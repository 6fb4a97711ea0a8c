#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace Vantor::Cli
{
// An input opened for reading, with what its header claimed when the file
// holds less.
struct Input
{
    std::unique_ptr<juce::AudioFormatReader> reader; // null when it cannot be read
    juce::String problem;                            // why not, for "cannot read 'x': ..."

    // The header's length in samples when the file ends before it (a take cut
    // short by a crash), otherwise 0. The reader's length is what is there.
    juce::int64 declaredSamples = 0;

    bool isTruncated() const { return declaredSamples > 0; }
};

// Opens a regular file. A WAV header's data size is not trusted: a writer
// into a pipe leaves 0xFFFFFFFF, a crash leaves the size it meant to reach,
// so the length read is what the file really holds.
Input openInput (const juce::File& file);
} // namespace Vantor::Cli
