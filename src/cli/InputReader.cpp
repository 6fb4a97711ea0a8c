#include "InputReader.h"

#include "WavHeader.h"

namespace Vantor::Cli
{
namespace
{
// The length of a WAV reader cut to the data the file holds.
void limitToPresentData (Input& input, const WavHeader& header)
{
    auto& reader = *input.reader;
    const auto bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) (reader.bitsPerSample / 8);
    if (bytesPerFrame <= 0)
        return;

    const auto present = header.presentDataBytes() / bytesPerFrame;
    const auto declared = header.declaredDataBytes / bytesPerFrame;
    reader.lengthInSamples = juce::jmin (reader.lengthInSamples, present);
    if (! header.lengthUnknown && declared > reader.lengthInSamples)
        input.declaredSamples = declared;
}
} // namespace

Input openInput (const juce::File& file)
{
    Input input;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    input.reader.reset (formats.createReaderFor (file));
    if (input.reader == nullptr)
    {
        input.problem = "not an audio file this build can decode";
        return input;
    }

    if (input.reader->getFormatName() == juce::WavAudioFormat().getFormatName())
        if (const auto header = readWavHeader (file))
            limitToPresentData (input, *header);
    return input;
}
} // namespace Vantor::Cli
