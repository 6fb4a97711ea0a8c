#pragma once

#include <memory>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

struct SRC_STATE_tag;

// One mono libsamplerate converter (SRC_SINC_FASTEST). Creating it allocates;
// converting does not. At a ratio of exactly 1 no converter is created: the
// samples are copied, which costs nothing and adds no delay.
class RateConverter
{
public:
    RateConverter() = default;
    RateConverter (RateConverter&&) noexcept = default;
    RateConverter& operator= (RateConverter&&) noexcept = default;
    ~RateConverter() = default;

    // ratio is output rate / input rate. False when libsamplerate refuses the
    // ratio or the converter cannot be created; the converter is then absent.
    bool prepare (double hostSampleRate, double ratio);

    // Converts all of input (input frames are never left behind) and returns
    // the number of frames written, at most outputCapacity. Returns 0 when
    // the converter is absent.
    int convert (const float* input, int inputCount, float* output, int outputCapacity) noexcept;

    // Clears the filter history and re-applies the ratio.
    void reset() noexcept;

    bool isReady() const noexcept { return state != nullptr || isPassThrough(); }
    bool isPassThrough() const noexcept { return ratio == 1.0; }
    double getRatio() const noexcept { return ratio; }
    double getHostSampleRate() const noexcept { return hostSampleRate; }

private:
    struct StateDeleter
    {
        void operator() (SRC_STATE_tag* stateToDelete) const noexcept;
    };

    std::unique_ptr<SRC_STATE_tag, StateDeleter> state;
    double hostSampleRate = 0.0;
    double ratio = 1.0;
};

// One converter per channel, all with the same ratio, and a work buffer that
// receives their output.
class ResamplingStage
{
public:
    // capacity is the most frames one conversion may produce per channel.
    bool prepare (int channels, double hostSampleRate, double ratio, int capacity);
    void reset() noexcept;

    // Converts one channel's input into that channel's work buffer and returns
    // the number of frames produced.
    int convert (int channel, const float* input, int inputCount) noexcept;

    float* getChannel (int channel) noexcept { return workBuffer.getWritePointer (channel); }
    int getNumChannels() const noexcept { return static_cast<int> (converters.size()); }
    int getCapacity() const noexcept { return workBuffer.getNumSamples(); }
    double getRatio() const noexcept { return converters.empty() ? 1.0 : converters.front().getRatio(); }

private:
    std::vector<RateConverter> converters;
    juce::AudioBuffer<float> workBuffer;
};
