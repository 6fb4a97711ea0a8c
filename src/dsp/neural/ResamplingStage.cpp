#include "ResamplingStage.h"

#include <algorithm>
#include <cstring>

#include <samplerate.h>
#include <cmath>
#include <vector>

void RateConverter::StateDeleter::operator() (SRC_STATE_tag* stateToDelete) const noexcept
{
    src_delete (stateToDelete);
}

bool RateConverter::prepare (double newHostSampleRate, double newRatio, int numChannels)
{
    state.reset();
    hostSampleRate = newHostSampleRate;
    ratio = newRatio;
    channels = std::clamp (numChannels, 1, maximumChannels);

    if (isPassThrough())
        return true;

    if (! (newRatio > 0.0) || src_is_valid_ratio (newRatio) == 0)
        return false;

    int error = 0;
    state.reset (src_new (SRC_SINC_FASTEST, channels, &error));
    if (state == nullptr || error != 0 || src_set_ratio (state.get(), ratio) != 0)
    {
        state.reset();
        return false;
    }
    return true;
}

int RateConverter::convert (const float* input, int inputFrames, float* output, int outputCapacity) noexcept
{
    if (isPassThrough())
    {
        const auto copied = std::max (0, std::min (inputFrames, outputCapacity));
        if (copied > 0 && output != input)
            std::memmove (output, input, sizeof (float) * (size_t) (copied * channels));
        return copied;
    }

    if (state == nullptr)
        return 0;

    int produced = 0;
    // One call normally takes everything; the loop only matters if the
    // output space runs short, in which case the input must not be dropped.
    while (inputFrames > 0 && produced < outputCapacity)
    {
        SRC_DATA data {};
        data.data_in = input;
        data.input_frames = inputFrames;
        data.data_out = output + produced * channels;
        data.output_frames = outputCapacity - produced;
        data.end_of_input = 0;
        data.src_ratio = ratio;

        if (src_process (state.get(), &data) != 0)
            break;

        produced += static_cast<int> (data.output_frames_gen);
        input += data.input_frames_used * channels;
        inputFrames -= static_cast<int> (data.input_frames_used);

        if (data.input_frames_used == 0 && data.output_frames_gen == 0)
            break;
    }
    return produced;
}

void RateConverter::reset() noexcept
{
    if (state != nullptr)
    {
        src_reset (state.get());
        src_set_ratio (state.get(), ratio);
    }
}

// ---------------------------------------------------------------------------

bool ResamplingStage::prepare (int channels, double hostSampleRate, double ratio, int maximumInputFrames, int capacity)
{
    numChannels = std::max (0, channels);
    maximumInput = std::max (0, maximumInputFrames);
    converters.clear();
    converters.resize (static_cast<size_t> ((numChannels + 1) / RateConverter::maximumChannels));
    workBuffer.setSize (numChannels, capacity, false, true, false);
    workBuffer.clear();

    interleavedInput.assign ((size_t) (RateConverter::maximumChannels * maximumInput), 0.0f);
    interleavedOutput.assign ((size_t) (RateConverter::maximumChannels * capacity), 0.0f);

    bool allReady = true;
    for (size_t pair = 0; pair < converters.size(); ++pair)
    {
        const auto pairChannels = std::min (RateConverter::maximumChannels, numChannels - (int) pair * RateConverter::maximumChannels);
        allReady = converters[pair].prepare (hostSampleRate, ratio, pairChannels) && allReady;
    }
    return allReady;
}

void ResamplingStage::reset() noexcept
{
    for (auto& converter : converters)
        converter.reset();
}

int ResamplingStage::convert (const float* const* inputs, int inputCount) noexcept
{
    inputCount = std::clamp (inputCount, 0, maximumInput);
    const auto capacity = workBuffer.getNumSamples();
    int produced = capacity;

    for (size_t pair = 0; pair < converters.size(); ++pair)
    {
        auto& converter = converters[pair];
        const auto first = (int) pair * RateConverter::maximumChannels;

        if (converter.isPassThrough())
        {
            const auto count = std::min (inputCount, capacity);
            for (int channel = first; channel < first + converter.getNumChannels(); ++channel)
                if (count > 0)
                    std::memmove (workBuffer.getWritePointer (channel), inputs[channel], sizeof (float) * (size_t) count);
            produced = std::min (produced, count);
            continue;
        }

        if (converter.getNumChannels() == 1)
        {
            produced = std::min (produced, converter.convert (inputs[first], inputCount, workBuffer.getWritePointer (first), capacity));
            continue;
        }

        const auto* left = inputs[first];
        const auto* right = inputs[first + 1];
        auto* interleaved = interleavedInput.data();
        for (int i = 0; i < inputCount; ++i)
        {
            interleaved[2 * i] = left[i];
            interleaved[2 * i + 1] = right[i];
        }

        const auto count = converter.convert (interleaved, inputCount, interleavedOutput.data(), capacity);
        auto* leftOut = workBuffer.getWritePointer (first);
        auto* rightOut = workBuffer.getWritePointer (first + 1);
        const auto* converted = interleavedOutput.data();
        for (int i = 0; i < count; ++i)
        {
            leftOut[i] = converted[2 * i];
            rightOut[i] = converted[2 * i + 1];
        }
        produced = std::min (produced, count);
    }

    return converters.empty() ? 0 : produced;
}

namespace
{
constexpr int lagProbeSlackSamples = 64;
constexpr int lagSafetySamples = 1;
} // namespace

// The largest number of samples by which the output of the converter pair
// lags its input. libsamplerate's sinc converters hand out output as soon as
// their lookahead is filled, so the count that has come out depends only on
// the total that went in; stepping a spare pair one sample at a time over
// the start-up and many periods of the rate ratio therefore finds the lag for
// any split into blocks.
int measureConversionLag (double hostSampleRate, double upRatio, double downRatio)
{
    RateConverter up, down;
    if (! up.prepare (hostSampleRate, upRatio) || ! down.prepare (hostSampleRate, downRatio))
        return 0;
    if (up.isPassThrough() && down.isPassThrough())
        return 0; // at the internal rate itself nothing lags

    const auto ratioCeiling = static_cast<int> (std::ceil (std::max (upRatio, downRatio)));
    const int internalCapacity = static_cast<int> (std::ceil (upRatio)) + lagProbeSlackSamples;
    std::vector<float> internal (static_cast<size_t> (internalCapacity));
    std::vector<float> output (static_cast<size_t> (lagProbeSlackSamples));
    const int steps = 2048 + 256 * ratioCeiling;

    const float silence = 0.0f;
    long long samplesIn = 0, samplesOut = 0, largestLag = 0;
    for (int step = 0; step < steps; ++step)
    {
        const int internalCount = up.convert (&silence, 1, internal.data(), internalCapacity);
        samplesOut += down.convert (internal.data(), internalCount, output.data(), lagProbeSlackSamples);
        ++samplesIn;
        largestLag = std::max (largestLag, samplesIn - samplesOut);
    }
    return static_cast<int> (largestLag) + lagSafetySamples;
}

