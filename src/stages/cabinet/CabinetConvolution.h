#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>

#include "PreparedResponse.h"

// The convolution of one cabinet path: plays a prepared response and moves
// to the next one in two short steps, both running meanwhile: the new one
// first hears the input unheard (it starts with no past, and a cabinet
// starting from silence is heard as a gap), then a cross-fade. So a new
// cabinet never cuts the old one's ringing off or starts with a click.
//
// The audio thread calls play(), process() and reset(); it never frees a
// response: play() hands back the one it lets go, for its caller to free
// elsewhere. With no response yet the path passes its input unchanged.
class CabinetConvolution
{
public:
    // The new response hears the input for as long as it needs to settle
    // (PreparedResponse::getSettleSamples), but no longer than this.
    static constexpr double longestWarmUpSeconds = 0.5;
    static constexpr double crossfadeSeconds = 0.05;

    // Not on the audio thread. A response already playing is made again for
    // the new rate and channel count.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Forgets the input heard so far; a cross-fade under way ends at the newest response.
    void reset() noexcept;

    // Starts playing the response; with fade, the one playing goes on alone
    // while the new one warms up and then fades out over crossfadeSeconds,
    // otherwise it stops at once. A change during a change keeps what is
    // heard most. Returns the one let go.
    std::unique_ptr<PreparedResponse> play (std::unique_ptr<PreparedResponse> next, bool fade) noexcept;

    // Not on the audio thread (it frees): ends a cross-fade under way and
    // forgets the input, so the next block plays the newest response alone
    // from a clean start, however far a fade had come.
    void settle() noexcept;

    // At most the prepared block length and channel count.
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    const PreparedResponse* getPlaying() const noexcept { return playing.get(); }
    bool isCrossfading() const noexcept { return warmUpSamplesLeft > 0 || fadeSamplesLeft > 0; }

private:
    static void convolve (PreparedResponse& response, const juce::dsp::AudioBlock<float>& block) noexcept;

    std::unique_ptr<PreparedResponse> playing, fadingOut;
    juce::AudioBuffer<float> fadeScratch;
    int longestWarmUpSamples = 0, warmUpSamplesLeft = 0;
    int fadeSamples = 1, fadeSamplesLeft = 0;

};
