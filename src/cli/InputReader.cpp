#include "InputReader.h"

#include "Float64WavReader.h"
#include "WavHeader.h"

namespace Vantor::Cli
{
namespace
{
// The length of a WAV reader cut to the data the file holds.
void limitToPresentData (Input& input, const WavHeader& header)
{
    const auto& reader = *input.reader;
    const auto bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) (reader.bitsPerSample / 8);
    if (bytesPerFrame <= 0)
        return;

    const auto present = header.presentDataBytes() / bytesPerFrame;
    const auto declared = header.declaredDataBytes / bytesPerFrame;
    input.reader->lengthInSamples = juce::jmin (reader.lengthInSamples, present);
    if (! header.lengthUnknown && declared > reader.lengthInSamples)
        input.declaredSamples = declared;
}
} // namespace

Input openInput (const juce::File& file)
{
    Input input;
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (! stream->openedOk())
    {
        input.problem = stream->getStatus().getErrorMessage().toLowerCase();
        return input;
    }

    const auto header = readWavHeader (*stream);
    stream->setPosition (0);
    if (header)
    {
        input.channels = header->channels;
        if (header->channels < 1 || header->channels > 2)
            return input;
        if (Float64WavReader::canRead (*header))
            input.reader = std::make_unique<Float64WavReader> (stream.release(), *header);
    }

    if (input.reader == nullptr)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        input.reader.reset (formats.createReaderFor (std::move (stream)));
    }
    if (input.reader == nullptr)
    {
        input.problem = "not an audio file this build can decode";
        return input;
    }

    input.channels = input.reader->numChannels;
    if (header)
        limitToPresentData (input, *header);
    return input;
}
} // namespace Vantor::Cli
