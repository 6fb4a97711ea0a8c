#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

#include "dsp/convolution/PartitionedConvolver.h"

// A cabinet response made ready to play at one processing rate: its silent
// ends trimmed (below -80 dB), converted to the rate, normalised (its
// loudest channel's energy to 1/64, so every response plays at about the
// same level) and split into one convolver per processed channel (a mono
// response serves both channels; a third channel and beyond is ignored).
//
// Made off the audio thread; the audio thread only runs the convolvers. It
// keeps the trimmed response at its own rate, so it can be made again for
// another rate or channel count.
class PreparedResponse
{
public:
    static std::unique_ptr<PreparedResponse> make (const juce::AudioBuffer<float>& response, double responseRate,
                                                   double processingRate, int channels);

    std::unique_ptr<PreparedResponse> madeFor (double newProcessingRate, int newChannels) const;

    double getProcessingRate() const noexcept { return processingRate; }
    int getNumChannels() const noexcept { return (int) convolvers.size(); }
    // Whether the response itself has two channels (which then differ).
    bool isStereo() const noexcept { return source.getNumChannels() > 1; }
    // The response's length at the processing rate.
    int getLength() const noexcept { return convolvers.front()->getResponseLength(); }

    // How many samples of input the response needs before its output is
    // within -30 dB of what it would be after hearing everything: 99.9 % of
    // its energy lies before this point.
    int getSettleSamples() const noexcept { return settleSamples; }

    Vantor::PartitionedConvolver& channel (int index) noexcept { return *convolvers[(size_t) index]; }
    void reset() noexcept;

    // What trimming, conversion and normalising make of a response (exposed for tests).
    static juce::AudioBuffer<float> trimmed (const juce::AudioBuffer<float>& response);
    static juce::AudioBuffer<float> converted (const juce::AudioBuffer<float>& response, double fromRate, double toRate);
    static void normalise (juce::AudioBuffer<float>& response);

private:
    PreparedResponse (juce::AudioBuffer<float> trimmedResponse, double responseRate, double processingRate, int channels);

    const juce::AudioBuffer<float> source; // trimmed, at its own rate
    const double sourceRate, processingRate;
    std::vector<std::unique_ptr<Vantor::PartitionedConvolver>> convolvers;
    int settleSamples = 0;
};
