#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "WavHeader.h"

namespace Vantor::Cli
{
// 64-bit floating-point WAV (WAVE_FORMAT_IEEE_FLOAT, plain or extensible),
// which the framework's WAV reader refuses. Samples come out as float, the
// precision of the whole audio path.
class Float64WavReader final : public juce::AudioFormatReader
{
public:
    static constexpr int bitsPerSampleRead = 64;

    static bool canRead (const WavHeader& header)
    {
        return header.formatTag == WavHeader::floatFormatTag && header.bitsPerSample == bitsPerSampleRead;
    }

    // Takes the stream; the header must be one canRead accepts.
    Float64WavReader (juce::InputStream* stream, const WavHeader& header);

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    juce::int64 dataStart;
};
} // namespace Vantor::Cli
