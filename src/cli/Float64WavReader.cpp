#include "Float64WavReader.h"

#include <cstring>

namespace Vantor::Cli
{
namespace
{
constexpr int bytesPerSample = Float64WavReader::bitsPerSampleRead / 8;
constexpr int framesPerRead = 1024;
} // namespace

Float64WavReader::Float64WavReader (juce::InputStream* stream, const WavHeader& header)
    : juce::AudioFormatReader (stream, "WAV file (64-bit float)"), dataStart (header.dataStart)
{
    sampleRate = header.sampleRate;
    numChannels = (unsigned int) header.channels;
    bitsPerSample = (unsigned int) bitsPerSampleRead;
    usesFloatingPointData = true;
    lengthInSamples = header.channels > 0 ? header.presentDataBytes() / (header.channels * bytesPerSample) : 0;
}

bool Float64WavReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                    juce::int64 startSampleInFile, int numSamples)
{
    clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                       numSamples, lengthInSamples);
    if (numSamples <= 0)
        return true;

    const auto channels = (int) numChannels;
    const auto frameBytes = channels * bytesPerSample;
    if (! input->setPosition (dataStart + startSampleInFile * frameBytes))
        return false;

    juce::HeapBlock<char> bytes ((size_t) (framesPerRead * frameBytes));
    while (numSamples > 0)
    {
        const auto frames = juce::jmin (framesPerRead, numSamples);
        const auto wanted = frames * frameBytes;
        const auto got = input->read (bytes, wanted);
        if (got < wanted)
            std::memset (bytes + juce::jmax (0, got), 0, (size_t) (wanted - juce::jmax (0, got)));

        for (int channel = 0; channel < juce::jmin (channels, numDestChannels); ++channel)
        {
            if (destChannels[channel] == nullptr)
                continue;
            auto* dest = reinterpret_cast<float*> (destChannels[channel]) + startOffsetInDestBuffer;
            for (int i = 0; i < frames; ++i)
            {
                juce::uint64 raw;
                std::memcpy (&raw, bytes + (i * channels + channel) * bytesPerSample, sizeof (raw));
                raw = juce::ByteOrder::swapIfBigEndian (raw);
                double value;
                std::memcpy (&value, &raw, sizeof (value));
                dest[i] = (float) value;
            }
        }
        startOffsetInDestBuffer += frames;
        numSamples -= frames;
    }
    return true;
}
} // namespace Vantor::Cli
