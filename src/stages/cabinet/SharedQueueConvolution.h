#pragma once

#include <juce_dsp/juce_dsp.h>

#include "core/BackgroundWorker.h"

namespace Cabinet
{
// Holds the shared worker for the convolution below, so it is there before
// the convolution is built and still there after it is gone.
struct WorkerHolder
{
    juce::SharedResourcePointer<Vantor::BackgroundWorker> worker;
};
} // namespace Cabinet

// A convolution that builds its engines on the process's one shared queue
// instead of starting a background thread of its own.
class SharedQueueConvolution : private Cabinet::WorkerHolder, public juce::dsp::Convolution
{
public:
    SharedQueueConvolution() : juce::dsp::Convolution (worker->getConvolutionQueue()) {}
};
