#include "ImpulseResponseReader.h"
#include "core/FileKind.h"

#include <cmath>
#include <cstring>

#if VANTOR_HAS_BINARY_DATA
 #include "BinaryData.h"
#endif

namespace
{
using Result = ImpulseResponseReader::Result;
using Outcome = ImpulseResponseReader::Outcome;

Result refused (Outcome outcome, const juce::String& reason) { return { outcome, reason }; }

juce::String describeRate (double rateHz)
{
    return juce::String (rateHz, 0) + " Hz";
}
} // namespace

ImpulseResponseReader::ImpulseResponseReader()
{
    formats.registerBasicFormats();
}

juce::String ImpulseResponseReader::checkBeforeOpening (const juce::File& file)
{
    // Nothing here opens the file: a link to a regular file is read, a link
    // to a device or a FIFO is not.
    const auto kind = Vantor::Files::kindOf (file);
    if (kind == Vantor::Files::FileKind::missing)
        return "it could not be found";
    if (kind != Vantor::Files::FileKind::regular)
        return "it is not a regular file";
    const auto sizeInBytes = file.getSize();

    if (sizeInBytes <= 0)
        return "it is empty";
    if (sizeInBytes > maximumFileBytes)
        return "it is larger than " + juce::String (maximumFileBytes / (1024 * 1024)) + " MB";
    return {};
}

ImpulseResponseReader::Result ImpulseResponseReader::readFile (const juce::File& file, ImpulseResponse& destination)
{
    if (const auto reason = checkBeforeOpening (file); reason.isNotEmpty())
        return refused (Outcome::notOpened, reason);

    auto stream = file.createInputStream();
    if (stream == nullptr)
        return refused (Outcome::notOpened, "it could not be opened");

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    if (reader == nullptr)
        return refused (Outcome::unreadable, "it is not a WAV, AIFF, FLAC or Ogg Vorbis audio file");

    return readAll (*reader, destination);
}

ImpulseResponseReader::Result ImpulseResponseReader::readEmbedded (const juce::String& fileName, ImpulseResponse& destination)
{
    int size = 0;
    const auto* data = findEmbeddedFile (fileName, size);
    if (data == nullptr)
        data = findEmbeddedFile (fallbackFileName, size);
    if (data == nullptr)
        return refused (Outcome::unreadable, "the built-in response is missing");

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));
    if (reader == nullptr)
        return refused (Outcome::unreadable, "the built-in response is damaged");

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

juce::String ImpulseResponseReader::checkSamples (const juce::AudioBuffer<float>& response)
{
    // A damaged float file may carry NaN or infinity, which would poison the
    // convolution's state for good; the rest of such a file is not to be
    // trusted either.
    auto peak = 0.0f;
    for (int channel = 0; channel < response.getNumChannels(); ++channel)
    {
        const auto* samples = response.getReadPointer (channel);
        for (int i = 0; i < response.getNumSamples(); ++i)
        {
            if (! std::isfinite (samples[i]))
                return "it holds samples that are not numbers";
            peak = juce::jmax (peak, std::abs (samples[i]));
        }
    }

    if (peak < quietestPeakGain)
        return "it is silent";
    if (peak > loudestPeakGain)
        return "it is far too loud to be a response";
    return {};
}

ImpulseResponseReader::Result ImpulseResponseReader::readAll (juce::AudioFormatReader& reader, ImpulseResponse& destination)
{
    // A rate outside the range is taken as a damaged header, and a real one
    // below a kilohertz could not hold a cabinet's band anyway.
    const auto sampleRate = reader.sampleRate;
    if (! (sampleRate >= lowestSampleRateHz && sampleRate <= highestSampleRateHz))
        return refused (Outcome::unreadable, "its sample rate (" + describeRate (sampleRate) + ") is outside "
                                                 + describeRate (lowestSampleRateHz) + " to "
                                                 + describeRate (highestSampleRateHz));

    const auto channels = juce::jmin ((int) reader.numChannels, maximumChannels);
    const auto longestFrames = (juce::int64) std::ceil (maximumLengthSeconds * sampleRate);
    const auto frames = juce::jmin (reader.lengthInSamples, longestFrames);
    if (channels <= 0 || frames <= 0)
        return refused (Outcome::unreadable, "it holds no audio");

    juce::AudioBuffer<float> buffer (channels, (int) frames);
    if (! reader.read (buffer.getArrayOfWritePointers(), channels, 0, (int) frames))
        return refused (Outcome::unreadable, "its audio could not be read");

    if (const auto reason = checkSamples (buffer); reason.isNotEmpty())
        return refused (Outcome::unreadable, reason);

    destination.buffer = std::move (buffer);
    destination.sampleRate = sampleRate;
    return { Outcome::loaded, {} };
}
