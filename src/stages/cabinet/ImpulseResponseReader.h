#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// Turns an audio file or one of the embedded cabinet responses into a float
// buffer ready for the convolution. Used only off the audio thread.
class ImpulseResponseReader
{
public:
    // External files are cut to this length: a user who picks a whole song
    // by mistake must not stall loading or exhaust memory.
    static constexpr double maximumLengthSeconds = 10.0;

    // Rates outside this range are taken as a damaged header: resampling
    // from them would blow the response up to absurd lengths.
    static constexpr double lowestSampleRateHz = 1000.0;
    static constexpr double highestSampleRateHz = 768000.0;

    // The convolution plays at most two channels; further ones are not read.
    static constexpr int maximumChannels = 2;

    // The built-in response that stands in for any name without a resource.
    static constexpr const char* fallbackFileName = "WattAReign.wav";

    struct ImpulseResponse
    {
        juce::AudioBuffer<float> buffer;
        double sampleRate = 0.0;
    };

    enum class Outcome
    {
        loaded,
        notOpened,  // the file exists but could not be opened for reading
        unreadable  // opened, but no format could decode it into a usable response
    };

    ImpulseResponseReader();

    Outcome readFile (const juce::File& file, ImpulseResponse& destination);

    // Reads the embedded response with this source file name, or the
    // fallback's data when no resource has that name.
    Outcome readEmbedded (const juce::String& fileName, ImpulseResponse& destination);

    // The bytes of the embedded file with this source name, or nullptr.
    static const char* findEmbeddedFile (const juce::String& fileName, int& sizeInBytes);

private:
    static Outcome readAll (juce::AudioFormatReader& reader, ImpulseResponse& destination);

    juce::AudioFormatManager formats;
};
