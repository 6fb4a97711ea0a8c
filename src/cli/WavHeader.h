#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace Vantor::Cli
{
// The parts of a RIFF/RF64 WAVE header the renderer checks for itself: what
// the format chunk says and where the data chunk starts and claims to end,
// against how long the file really is.
struct WavHeader
{
    static constexpr int pcmFormatTag = 1, floatFormatTag = 3;

    int formatTag = 0; // the sub-format's for WAVE_FORMAT_EXTENSIBLE
    int channels = 0;  // as stored: 0 to 65535
    double sampleRate = 0.0;
    int bitsPerSample = 0, bytesPerFrame = 0;
    juce::int64 dataStart = 0, declaredDataBytes = 0, fileBytes = 0;
    bool lengthUnknown = false; // data size 0xFFFFFFFF, as a writer into a pipe leaves it

    // The data that is really there: no more than the header claims, no more
    // than the file holds.
    juce::int64 presentDataBytes() const
    {
        return juce::jlimit ((juce::int64) 0, juce::jmax ((juce::int64) 0, fileBytes - dataStart), declaredDataBytes);
    }
};

// Null unless the stream starts with a WAVE header with a format chunk
// followed (somewhere) by a data chunk. Reads from the current position.
std::optional<WavHeader> readWavHeader (juce::InputStream& stream);
std::optional<WavHeader> readWavHeader (const juce::File& file);
} // namespace Vantor::Cli
