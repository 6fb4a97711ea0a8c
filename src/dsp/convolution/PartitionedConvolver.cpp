#include "PartitionedConvolver.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace Vantor
{
namespace
{
// A spectrum in split form (real parts, then imaginary parts), so the products
// below are plain loops the compiler vectorises.
void multiplyAdd (const float* __restrict x, const float* __restrict h, float* __restrict accumulator, int bins) noexcept
{
    const float* xRe = x;
    const float* xIm = x + bins;
    const float* hRe = h;
    const float* hIm = h + bins;
    float* aRe = accumulator;
    float* aIm = accumulator + bins;
    for (int i = 0; i < bins; ++i)
    {
        aRe[i] += xRe[i] * hRe[i] - xIm[i] * hIm[i];
        aIm[i] += xRe[i] * hIm[i] + xIm[i] * hRe[i];
    }
}
} // namespace

// One run of equal partitions: partition k holds the response's samples
// [offset + k * size, offset + (k + 1) * size). Its offset is its size, so
// the output of a period is due only once the period's input is complete.
struct PartitionedConvolver::Stage
{
    Stage (const float* response, int responseLength, int partitionSize, int endSample)
        : size (partitionSize),
          bins (partitionSize + 1),
          partitions ((std::min (endSample, responseLength) - partitionSize + partitionSize - 1) / partitionSize),
          ticksPerPeriod (partitionSize / headTaps),
          fft (2 * partitionSize),
          timeScratch (allocateFloats (2 * partitionSize)),
          spectrumScratch (allocateComplexes (partitionSize + 1)),
          responseSpectra ((size_t) (partitions * 2 * bins)),
          inputSpectra ((size_t) (partitions * 2 * bins)),
          accumulator ((size_t) (2 * bins)),
          output ((size_t) partitionSize)
    {
        // The transforms are unscaled: the response carries 1 / (2 * size).
        const auto scale = 1.0f / (float) (2 * size);
        for (int k = 0; k < partitions; ++k)
        {
            std::fill (timeScratch.get(), timeScratch.get() + 2 * size, 0.0f);
            const auto first = size + k * size;
            const auto count = std::min (size, std::min (endSample, responseLength) - first);
            for (int i = 0; i < count; ++i)
                timeScratch[(size_t) i] = response[first + i] * scale;
            fft.forward (timeScratch.get(), spectrumScratch.get());
            toSplit (spectrumScratch.get(), responseSpectra.data() + (size_t) (k * 2 * bins));
        }
    }

    void reset() noexcept
    {
        std::fill (inputSpectra.begin(), inputSpectra.end(), 0.0f);
        std::fill (accumulator.begin(), accumulator.end(), 0.0f);
        std::fill (output.begin(), output.end(), 0.0f);
        newestSlot = 0;
        olderDone = 0;
        ticksIntoPeriod = 0;
    }

    // Between boundaries: a share of the products of the older input spectra
    // with partitions 1.., which the next boundary needs.
    void spreadWork() noexcept
    {
        ++ticksIntoPeriod;
        const auto older = partitions - 1;
        const auto due = (older * ticksIntoPeriod + ticksPerPeriod - 1) / ticksPerPeriod;
        addOlderPartitions (std::min (due, older));
    }

    // At a boundary: the newest input spectrum (the last 2 * size samples)
    // joins the delay line and the next period's output is made.
    void boundary (const float* lastTwoPeriods) noexcept
    {
        addOlderPartitions (partitions - 1);

        newestSlot = (newestSlot + 1) % partitions;
        auto* newest = inputSpectra.data() + (size_t) (newestSlot * 2 * bins);
        fft.forward (lastTwoPeriods, spectrumScratch.get());
        toSplit (spectrumScratch.get(), newest);
        multiplyAdd (newest, responseSpectra.data(), accumulator.data(), bins);

        fromSplit (accumulator.data(), spectrumScratch.get());
        fft.inverse (spectrumScratch.get(), timeScratch.get());
        std::copy (timeScratch.get() + size, timeScratch.get() + 2 * size, output.begin());

        std::fill (accumulator.begin(), accumulator.end(), 0.0f);
        olderDone = 0;
        ticksIntoPeriod = 0;
    }

    void addOlderPartitions (int upTo) noexcept
    {
        for (; olderDone < upTo; ++olderDone)
        {
            const auto k = olderDone + 1;
            // Partition k meets the spectrum made k periods before the coming boundary.
            const auto slot = (newestSlot - (k - 1) + partitions) % partitions;
            multiplyAdd (inputSpectra.data() + (size_t) (slot * 2 * bins), responseSpectra.data() + (size_t) (k * 2 * bins),
                         accumulator.data(), bins);
        }
    }

    void toSplit (const fftwf_complex* interleaved, float* split) const noexcept
    {
        for (int i = 0; i < bins; ++i)
        {
            split[i] = interleaved[i][0];
            split[bins + i] = interleaved[i][1];
        }
    }

    void fromSplit (const float* split, fftwf_complex* interleaved) const noexcept
    {
        for (int i = 0; i < bins; ++i)
        {
            interleaved[i][0] = split[i];
            interleaved[i][1] = split[bins + i];
        }
    }

    const int size, bins, partitions, ticksPerPeriod;
    RealFft fft;
    FftwFloats timeScratch;
    FftwComplexes spectrumScratch;
    std::vector<float> responseSpectra, inputSpectra, accumulator, output;
    int newestSlot = 0, olderDone = 0, ticksIntoPeriod = 0;
};

PartitionedConvolver::PartitionedConvolver (const float* response, int length)
    : responseLength (std::max (0, length))
{
    headResponse.assign (response, response + std::min (responseLength, headTaps));

    auto largestInUse = headTaps;
    for (auto size = headTaps; size < responseLength; size *= partitionGrowth)
    {
        const auto isLast = size == largestPartition;
        const auto end = isLast ? responseLength : size * partitionGrowth;
        stages.push_back (std::make_unique<Stage> (response, responseLength, size, end));
        largestInUse = size;
        if (isLast)
            break;
    }

    ringSize = 2 * largestInUse;
    ring = allocateFloats (2 * ringSize);
    reset();
}

PartitionedConvolver::~PartitionedConvolver() = default;

void PartitionedConvolver::reset() noexcept
{
    std::fill (ring.get(), ring.get() + 2 * ringSize, 0.0f);
    for (auto& stage : stages)
        stage->reset();
    samplesHeard = 0;
}

void PartitionedConvolver::process (const float* input, float* output, int numSamples) noexcept
{
    while (numSamples > 0)
    {
        // Chunks end on multiples of the head's length, which divides the
        // ring and every partition: no chunk crosses the ring's end or a
        // period.
        const auto intoTick = (int) (samplesHeard % headTaps);
        const auto chunk = std::min (numSamples, headTaps - intoTick);
        const auto writePosition = (int) (samplesHeard % ringSize);

        std::copy (input, input + chunk, ring.get() + writePosition);
        std::copy (input, input + chunk, ring.get() + writePosition + ringSize);
        const auto* newest = ring.get() + ringSize + writePosition;

        // The input is in the ring now, so writing the output may overwrite it.
        juce::FloatVectorOperations::clear (output, chunk);
        for (int tap = 0; tap < (int) headResponse.size(); ++tap)
            juce::FloatVectorOperations::addWithMultiply (output, newest - tap, headResponse[(size_t) tap], chunk);

        for (auto& stage : stages)
            juce::FloatVectorOperations::add (output, stage->output.data() + (size_t) (samplesHeard % stage->size), chunk);

        samplesHeard += chunk;
        input += chunk;
        output += chunk;
        numSamples -= chunk;

        if (samplesHeard % headTaps == 0)
            tick();
    }
}

void PartitionedConvolver::tick() noexcept
{
    const auto writeEnd = (int) (samplesHeard % ringSize);
    for (auto& stage : stages)
    {
        if (samplesHeard % stage->size == 0)
            stage->boundary (ring.get() + ringSize + writeEnd - 2 * stage->size);
        else
            stage->spreadWork();
    }
}
} // namespace Vantor
