#include "ResamplingStage.h"

#include <algorithm>
#include <cstring>

#include <samplerate.h>

void RateConverter::StateDeleter::operator() (SRC_STATE_tag* stateToDelete) const noexcept
{
    src_delete (stateToDelete);
}

bool RateConverter::prepare (double newHostSampleRate, double newRatio)
{
    state.reset();
    hostSampleRate = newHostSampleRate;
    ratio = newRatio;

    if (isPassThrough())
        return true;

    if (! (newRatio > 0.0) || src_is_valid_ratio (newRatio) == 0)
        return false;

    int error = 0;
    state.reset (src_new (SRC_SINC_FASTEST, 1, &error));
    if (state == nullptr || error != 0 || src_set_ratio (state.get(), ratio) != 0)
    {
        state.reset();
        return false;
    }
    return true;
}

int RateConverter::convert (const float* input, int inputCount, float* output, int outputCapacity) noexcept
{
    if (isPassThrough())
    {
        const auto copied = std::max (0, std::min (inputCount, outputCapacity));
        if (copied > 0 && output != input)
            std::memmove (output, input, sizeof (float) * (size_t) copied);
        return copied;
    }

    if (state == nullptr)
        return 0;

    int produced = 0;
    // One call normally takes everything; the loop only matters if the
    // output space runs short, in which case the input must not be dropped.
    while (inputCount > 0 && produced < outputCapacity)
    {
        SRC_DATA data {};
        data.data_in = input;
        data.input_frames = inputCount;
        data.data_out = output + produced;
        data.output_frames = outputCapacity - produced;
        data.end_of_input = 0;
        data.src_ratio = ratio;

        if (src_process (state.get(), &data) != 0)
            break;

        produced += static_cast<int> (data.output_frames_gen);
        input += data.input_frames_used;
        inputCount -= static_cast<int> (data.input_frames_used);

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

bool ResamplingStage::prepare (int channels, double hostSampleRate, double ratio, int capacity)
{
    converters.clear();
    converters.resize (static_cast<size_t> (channels));
    workBuffer.setSize (channels, capacity, false, true, false);
    workBuffer.clear();

    bool allReady = true;
    for (auto& converter : converters)
        allReady = converter.prepare (hostSampleRate, ratio) && allReady;
    return allReady;
}

void ResamplingStage::reset() noexcept
{
    for (auto& converter : converters)
        converter.reset();
}

int ResamplingStage::convert (int channel, const float* input, int inputCount) noexcept
{
    if (channel < 0 || channel >= getNumChannels())
        return 0;
    return converters[static_cast<size_t> (channel)].convert (input, inputCount, workBuffer.getWritePointer (channel),
                                                              workBuffer.getNumSamples());
}
