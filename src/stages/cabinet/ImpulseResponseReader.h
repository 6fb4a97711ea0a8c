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

    // Larger files are refused before they are opened. Ten seconds of stereo
    // 32-bit float at the highest rate (61.4 MB) still fit, so every file
    // the length cut accepts gets through; the cap keeps a mistaken pick
    // from holding the worker that every instance in the process shares.
    static constexpr juce::int64 maximumFileBytes = 64 * 1024 * 1024;

    // A response is refused when its loudest sample lies outside this range.
    // Below it the convolution's trim (-80 dBFS) and its normalisation floor
    // leave silence or a whisper; above it the energy the normalisation sums
    // over ten seconds leaves the range single precision holds.
    static constexpr float quietestPeakGain = 1.0e-3f;  // -60 dBFS
    static constexpr float loudestPeakGain = 1.0e3f;    // +60 dBFS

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
        notOpened,  // never opened: missing, not a regular file, empty or too large
        unreadable  // opened, but it held no usable response
    };

    struct Result
    {
        Outcome outcome = Outcome::unreadable;
        juce::String reason; // why it is not loaded, for the player ("it is not a regular file")
        bool isLoaded() const noexcept { return outcome == Outcome::loaded; }
    };

    ImpulseResponseReader();

    // Only a regular file (or a link to one) is opened: a FIFO would block
    // the open, a device would never end. The type and size are checked
    // without opening it.
    Result readFile (const juce::File& file, ImpulseResponse& destination);

    // Why this file will not be opened, or empty when it may be. Any thread.
    static juce::String checkBeforeOpening (const juce::File& file);

    // Why these samples cannot be a cabinet's response, or empty when they
    // can: samples that are not numbers, silence, or absurd loudness.
    static juce::String checkSamples (const juce::AudioBuffer<float>& response);

    // Reads the embedded response with this source file name, or the
    // fallback's data when no resource has that name.
    Result readEmbedded (const juce::String& fileName, ImpulseResponse& destination);

    // The bytes of the embedded file with this source name, or nullptr.
    static const char* findEmbeddedFile (const juce::String& fileName, int& sizeInBytes);

private:
    static Result readAll (juce::AudioFormatReader& reader, ImpulseResponse& destination);

    juce::AudioFormatManager formats;
};
