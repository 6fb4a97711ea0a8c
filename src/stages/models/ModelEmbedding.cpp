#include "ModelEmbedding.h"

namespace ModelEmbedding
{
juce::String encode (const juce::MemoryBlock& content)
{
    juce::MemoryOutputStream packed;
    {
        juce::GZIPCompressorOutputStream zipper (packed, 9);
        zipper.write (content.getData(), content.getSize());
        zipper.flush();
    }
    return juce::Base64::toBase64 (packed.getData(), packed.getDataSize());
}

std::optional<juce::MemoryBlock> decode (const juce::String& text)
{
    juce::MemoryOutputStream packed;
    if (text.isEmpty() || ! juce::Base64::convertFromBase64 (packed, text))
        return std::nullopt;

    juce::MemoryInputStream source (packed.getData(), packed.getDataSize(), false);
    juce::GZIPDecompressorInputStream unzipper (source);
    juce::MemoryBlock content;
    constexpr int chunkBytes = 65536;
    juce::HeapBlock<char> chunk (chunkBytes);
    while (! unzipper.isExhausted())
    {
        const auto read = unzipper.read (chunk.get(), chunkBytes);
        if (read <= 0)
            break;
        content.append (chunk.get(), (size_t) read);
        if ((juce::int64) content.getSize() > maximumEmbeddedFileBytes)
            return std::nullopt;
    }
    if (content.isEmpty())
        return std::nullopt;
    return content;
}
} // namespace ModelEmbedding
