#include "WavHeader.h"

#include <cstring>

namespace Vantor::Cli
{
namespace
{
constexpr juce::uint32 unknownChunkSize = 0xffffffffu;
constexpr int extensibleFormatTag = 0xfffe;
constexpr int extensibleFormatChunkBytes = 40;

bool isChunk (const char* id, const char (&name)[5])
{
    return std::memcmp (id, name, 4) == 0;
}
} // namespace

std::optional<WavHeader> readWavHeader (juce::InputStream& stream)
{
    const auto start = stream.getPosition();
    WavHeader header;
    header.fileBytes = stream.getTotalLength() - start;

    char riff[4], wave[4];
    if (stream.read (riff, 4) != 4)
        return std::nullopt;
    const auto isRf64 = isChunk (riff, "RF64");
    if (! isRf64 && ! isChunk (riff, "RIFF"))
        return std::nullopt;
    stream.readInt(); // the RIFF size: the data chunk's own size is what counts
    if (stream.read (wave, 4) != 4 || ! isChunk (wave, "WAVE"))
        return std::nullopt;

    juce::int64 rf64DataBytes = -1;
    bool haveFormat = false;

    while (! stream.isExhausted())
    {
        char id[4];
        if (stream.read (id, 4) != 4)
            return std::nullopt;
        const auto size = (juce::uint32) stream.readInt();
        const auto chunkStart = stream.getPosition();

        if (isChunk (id, "ds64") && size >= 16)
        {
            stream.readInt64(); // RIFF size
            rf64DataBytes = stream.readInt64();
        }
        else if (isChunk (id, "fmt ") && size >= 16)
        {
            header.formatTag = (juce::uint16) stream.readShort();
            header.channels = (juce::uint16) stream.readShort();
            header.sampleRate = (double) (juce::uint32) stream.readInt();
            stream.readInt(); // bytes per second
            header.bytesPerFrame = (juce::uint16) stream.readShort();
            header.bitsPerSample = (juce::uint16) stream.readShort();
            if (header.formatTag == extensibleFormatTag && size >= extensibleFormatChunkBytes)
            {
                stream.skipNextBytes (8); // extension size, valid bits, channel mask
                header.formatTag = (juce::uint16) stream.readShort(); // the sub-format GUID starts with the tag
            }
            haveFormat = true;
        }
        else if (isChunk (id, "data"))
        {
            if (! haveFormat)
                return std::nullopt;
            header.dataStart = chunkStart - start;
            if (isRf64 && size == unknownChunkSize && rf64DataBytes >= 0)
                header.declaredDataBytes = rf64DataBytes;
            else if (size == unknownChunkSize)
            {
                header.lengthUnknown = true;
                header.declaredDataBytes = header.fileBytes - header.dataStart;
            }
            else
                header.declaredDataBytes = size;
            return header;
        }

        if (! stream.setPosition (chunkStart + size + (size & 1)))
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<WavHeader> readWavHeader (const juce::File& file)
{
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return std::nullopt;
    return readWavHeader (stream);
}
} // namespace Vantor::Cli
