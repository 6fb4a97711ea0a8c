#pragma once

#include <memory>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

struct SRC_STATE_tag;

// One libsamplerate converter (SRC_SINC_FASTEST) for one or two interleaved
// channels. Creating it allocates; converting does not. At a ratio of
// exactly 1 no converter is created: the samples are copied, which costs
// nothing and adds no delay.
class RateConverter
{
public:
    static constexpr int maximumChannels = 2;

    RateConverter() = default;
    RateConverter (RateConverter&&) noexcept = default;
    RateConverter& operator= (RateConverter&&) noexcept = default;
    ~RateConverter() = default;

    // ratio is output rate / input rate. False when libsamplerate refuses the
    // ratio or the converter cannot be created; the converter is then absent.
    bool prepare (double hostSampleRate, double ratio, int numChannels = 1);

    // Converts all of input (input frames are never left behind) and returns
    // the number of frames written, at most outputCapacity frames. Frames of
    // more than one channel are interleaved. Returns 0 when the converter is
    // absent.
    int convert (const float* input, int inputFrames, float* output, int outputCapacity) noexcept;

    // Clears the filter history and re-applies the ratio.
    void reset() noexcept;

    bool isReady() const noexcept { return state != nullptr || isPassThrough(); }
    bool isPassThrough() const noexcept { return ratio == 1.0; }
    double getRatio() const noexcept { return ratio; }
    double getHostSampleRate() const noexcept { return hostSampleRate; }
    int getNumChannels() const noexcept { return channels; }

private:
    struct StateDeleter
    {
        void operator() (SRC_STATE_tag* stateToDelete) const noexcept;
    };

    std::unique_ptr<SRC_STATE_tag, StateDeleter> state;
    double hostSampleRate = 0.0;
    double ratio = 1.0;
    int channels = 1;
};

// Converts every channel of a block at one ratio into a work buffer.
// Channels go through the converters in pairs: a two-channel converter
// shares its filter arithmetic between the pair, so it costs far less than
// two mono ones, and gives exactly what they give (every sum is formed in
// the same order). It also keeps the pair in step sample for sample.
class ResamplingStage
{
public:
    // maximumInputFrames is the longest input one call may bring; capacity is
    // the most frames one conversion may produce per channel.
    bool prepare (int channels, double hostSampleRate, double ratio, int maximumInputFrames, int capacity);
    void reset() noexcept;

    // Converts inputs[0 .. getNumChannels() - 1], inputCount frames each, into
    // the work buffer and returns the number of frames produced per channel.
    int convert (const float* const* inputs, int inputCount) noexcept;

    float* getChannel (int channel) noexcept { return workBuffer.getWritePointer (channel); }
    const float* const* getChannels() noexcept { return workBuffer.getArrayOfReadPointers(); }
    int getNumChannels() const noexcept { return numChannels; }
    int getCapacity() const noexcept { return workBuffer.getNumSamples(); }
    double getRatio() const noexcept { return converters.empty() ? 1.0 : converters.front().getRatio(); }

private:
    std::vector<RateConverter> converters;
    juce::AudioBuffer<float> workBuffer;
    std::vector<float> interleavedInput, interleavedOutput;
    int numChannels = 0;
    int maximumInput = 0;
};

// The largest number of samples (at the host rate) by which a pair of
// converters, host rate to upRatio times it and back, lags its input, plus a
// sample of safety: what an output FIFO is primed with so that every block
// comes out complete. Allocates (a spare pair): not for the audio thread.
int measureConversionLag (double hostSampleRate, double upRatio, double downRatio);
