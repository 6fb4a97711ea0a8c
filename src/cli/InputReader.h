#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace Vantor::Cli
{
// An input opened for reading, with what its header claimed when the file
// holds less.
struct Input
{
    // Null when it cannot be read: problem says why ("cannot read 'x': ..."),
    // or, when problem is empty, the channel count is out of range.
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::String problem;

    // The header's length in samples when the file ends before it (a take cut
    // short by a crash), otherwise 0. The reader's length is what is there.
    juce::int64 declaredSamples = 0;

    // As the file stores it (a WAV header's 16 bits, 0 to 65535), read before
    // anything is made of it: a reader is not made for a count out of range.
    juce::int64 channels = 0;

    bool isTruncated() const { return declaredSamples > 0; }
};

// Opens a regular file by its content, whatever its name: every format this
// build decodes is tried, and 64-bit float WAV, which the framework does not
// read, by a reader of our own. A WAV header's data size is not trusted: a writer
// into a pipe leaves 0xFFFFFFFF, a crash leaves the size it meant to reach,
// so the length read is what the file really holds.
Input openInput (const juce::File& file);
} // namespace Vantor::Cli
