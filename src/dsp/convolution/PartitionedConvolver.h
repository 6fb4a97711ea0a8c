#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "RealFft.h"

namespace Vantor
{
// One channel of convolution with a fixed response, without latency and with
// a cost that hardly grows with the response's length: the first taps run
// directly, the rest in partitions that grow eightfold along the response
// (64, 512, 4096 samples), each in the frequency domain with a delay line of
// input spectra. A partition's spectrum products are spread over the blocks
// of its period, so a long response adds no spike at a partition's boundary
// beyond its two transforms.
//
// Made off the audio thread (it allocates and plans its transforms); after
// that process() and reset() allocate nothing, lock nothing and take any
// number of samples. Nothing here knows block sizes: the work follows the
// running count of samples.
class PartitionedConvolver
{
public:
    static constexpr int headTaps = 64;
    static constexpr int partitionGrowth = 8;
    static constexpr int largestPartition = 4096;

    // The response is copied; an empty one plays silence.
    PartitionedConvolver (const float* response, int length);
    ~PartitionedConvolver();

    int getResponseLength() const noexcept { return responseLength; }

    // Forgets every input heard so far.
    void reset() noexcept;

    // Output may be the input (in place).
    void process (const float* input, float* output, int numSamples) noexcept;

private:
    struct Stage;

    void tick() noexcept;

    const int responseLength;
    std::vector<float> headResponse; // the first taps
    std::vector<std::unique_ptr<Stage>> stages;

    // The recent input, each sample written twice (at i and i + ringSize), so
    // any stretch of up to ringSize samples ending at the write position is
    // contiguous. The stages transform stretches of it in place of the
    // arrays their plans were made on, so it comes from FFTW's allocator.
    int ringSize = 0;
    FftwFloats ring;
    std::int64_t samplesHeard = 0;
};
} // namespace Vantor
