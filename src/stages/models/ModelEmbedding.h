#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// A model file's bytes as text a session can carry: compressed (zlib, the
// framework's GZIPCompressorOutputStream), then base64, so a session opens on
// a machine that does not have the file.
namespace ModelEmbedding
{
// The file size up to which a session embeds its model (the loader's own cap).
constexpr juce::int64 maximumEmbeddedFileBytes = 16 * 1024 * 1024;

juce::String encode (const juce::MemoryBlock& content);
// The bytes again; nothing for text that is not such an encoding or that
// unpacks to more than the cap (decoding reads at most one byte past it).
std::optional<juce::MemoryBlock> decode (const juce::String& text);
} // namespace ModelEmbedding
