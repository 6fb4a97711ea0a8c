#include "ImpulseResponseReader.h"

#include <cstring>

#if VANTOR_HAS_BINARY_DATA
 #include "BinaryData.h"
#endif

ImpulseResponseReader::ImpulseResponseReader()
{
    formats.registerBasicFormats();
}

ImpulseResponseReader::Outcome ImpulseResponseReader::readFile (const juce::File& file, ImpulseResponse& destination)
{
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return Outcome::notOpened;

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    if (reader == nullptr)
        return Outcome::unreadable;

    return readAll (*reader, destination);
}

ImpulseResponseReader::Outcome ImpulseResponseReader::readEmbedded (const juce::String& fileName, ImpulseResponse& destination)
{
    int size = 0;
    const auto* data = findEmbeddedFile (fileName, size);
    if (data == nullptr)
        data = findEmbeddedFile (fallbackFileName, size);
    if (data == nullptr)
        return Outcome::unreadable;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));
    if (reader == nullptr)
        return Outcome::unreadable;

    return readAll (*reader, destination);
}

const char* ImpulseResponseReader::findEmbeddedFile (const juce::String& fileName, int& sizeInBytes)
{
    sizeInBytes = 0;
#if VANTOR_HAS_BINARY_DATA
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        if (fileName == BinaryData::originalFilenames[i])
            return BinaryData::getNamedResource (BinaryData::namedResourceList[i], sizeInBytes);
#else
    juce::ignoreUnused (fileName);
#endif
    return nullptr;
}

ImpulseResponseReader::Outcome ImpulseResponseReader::readAll (juce::AudioFormatReader& reader, ImpulseResponse& destination)
{
    const auto sampleRate = reader.sampleRate;
    if (! (sampleRate >= lowestSampleRateHz && sampleRate <= highestSampleRateHz))
        return Outcome::unreadable;

    const auto channels = juce::jmin ((int) reader.numChannels, maximumChannels);
    const auto longestFrames = (juce::int64) std::ceil (maximumLengthSeconds * sampleRate);
    const auto frames = juce::jmin (reader.lengthInSamples, longestFrames);
    if (channels <= 0 || frames <= 0)
        return Outcome::unreadable;

    juce::AudioBuffer<float> buffer (channels, (int) frames);
    if (! reader.read (buffer.getArrayOfWritePointers(), channels, 0, (int) frames))
        return Outcome::unreadable;

    // A damaged float file may carry NaN or infinity, which would poison the
    // convolution's state for good; such samples become silence.
    for (int channel = 0; channel < channels; ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);
        for (int i = 0; i < (int) frames; ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }

    destination.buffer = std::move (buffer);
    destination.sampleRate = sampleRate;
    return Outcome::loaded;
}
