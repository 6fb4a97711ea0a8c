#pragma once

#include <sstream>
#include <string>

#include "cli/Renderer.h"
#include "support/TestSupport.h"

// What the renderer tests share: a run of the renderer in the test's process,
// and small WAV fixtures written by the test.
namespace RendererTestSupport
{
struct RenderRun
{
    int exitCode = 0;
    std::string out, err;
};

inline RenderRun render (const juce::StringArray& arguments)
{
    std::ostringstream out, err;
    RenderRun run;
    run.exitCode = Vantor::Cli::runRenderer (arguments, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

inline void writeBuffer (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bits)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        file.createOutputStream().release(), sampleRate, (unsigned int) buffer.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

inline void writeWav (const juce::File& file, int channels, double sampleRate, int numSamples, int bits = 24)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    for (int channel = 0; channel < channels; ++channel)
        TestSupport::fillSine (buffer, channel, 220.0 * (channel + 1), sampleRate, 0.3f);
    writeBuffer (file, buffer, sampleRate, bits);
}

inline std::unique_ptr<juce::AudioFormatReader> readerFor (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}

inline int lineCount (const std::string& text)
{
    return (int) std::count (text.begin(), text.end(), '\n');
}
} // namespace RendererTestSupport
