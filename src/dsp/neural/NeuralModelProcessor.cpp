#include "NeuralModelProcessor.h"
#include "core/BlockSections.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>
#include <nlohmann/json.hpp>

namespace
{
// Room for the converters' block-to-block jitter beyond the largest lag
// they show; the rest of the room absorbs one block.
constexpr int fifoSlackSamples = 64;
constexpr int conversionSlackSamples = 64;
constexpr int lagSafetySamples = 1;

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
    const int internalCapacity = static_cast<int> (std::ceil (upRatio)) + conversionSlackSamples;
    std::vector<float> internal (static_cast<size_t> (internalCapacity));
    std::vector<float> output (static_cast<size_t> (conversionSlackSamples));
    const int steps = 2048 + 256 * ratioCeiling;

    const float silence = 0.0f;
    long long samplesIn = 0, samplesOut = 0, largestLag = 0;
    for (int step = 0; step < steps; ++step)
    {
        const int internalCount = up.convert (&silence, 1, internal.data(), internalCapacity);
        samplesOut += down.convert (internal.data(), internalCount, output.data(), conversionSlackSamples);
        ++samplesIn;
        largestLag = std::max (largestLag, samplesIn - samplesOut);
    }
    return static_cast<int> (largestLag) + lagSafetySamples;
}

// The lag, in samples, at which a fresh copy of the network's output matches
// a low-level noise input best: the delay its training gave it.
int measureNetworkDelay (const LstmNetwork& loaded)
{
    auto network = std::make_unique<LstmNetwork> (loaded);
    network->clearState();

    constexpr int settleSamples = 256, measuredSamples = 4096;
    constexpr float conditioning = 0.5f, amplitude = 0.05f;
    juce::Random random (0x5eed);
    std::vector<float> input (static_cast<size_t> (settleSamples + measuredSamples)), output (input.size());
    for (size_t i = 0; i < input.size(); ++i)
    {
        input[i] = amplitude * (2.0f * random.nextFloat() - 1.0f);
        output[i] = network->forward (input[i], conditioning);
    }

    int bestLag = 0;
    double best = -1.0;
    for (int lag = 0; lag < NeuralModelProcessor::maximumNetworkDelaySamples; ++lag)
    {
        double sum = 0.0;
        for (int i = settleSamples; i < settleSamples + measuredSamples - lag; ++i)
            sum += static_cast<double> (output[(size_t) (i + lag)]) * input[(size_t) i];
        if (std::abs (sum) > best)
        {
            best = std::abs (sum);
            bestLag = lag;
        }
    }
    return bestLag;
}

// Zeroth-order modified Bessel function of the first kind, by its series.
double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50 && term > 1.0e-12 * sum; ++k)
    {
        const auto half = x / (2.0 * k);
        term *= half * half;
        sum += term;
    }
    return sum;
}
} // namespace

void NeuralModelProcessor::setInputBandLimited (bool shouldBeBandLimited) noexcept
{
    bandLimited = shouldBeBandLimited;
    // Kaiser-windowed sinc, normalised to unity gain at DC.
    constexpr auto centre = 0.5 * (bandLimitTaps - 1);
    const auto cutoff = bandLimitCutoffHz / internalSampleRate;
    std::array<double, bandLimitTaps> taps {};
    double sum = 0.0;
    for (int i = 0; i < bandLimitTaps; ++i)
    {
        const auto offset = i - centre;
        const auto sinc = offset == 0.0 ? 2.0 * cutoff
                                        : std::sin (2.0 * juce::MathConstants<double>::pi * cutoff * offset)
                                              / (juce::MathConstants<double>::pi * offset);
        const auto ratio = offset / centre;
        taps[(size_t) i] = sinc * besselI0 (bandLimitKaiserBeta * std::sqrt (std::max (0.0, 1.0 - ratio * ratio)))
                           / besselI0 (bandLimitKaiserBeta);
        sum += taps[(size_t) i];
    }
    for (int i = 0; i < bandLimitTaps; ++i)
        bandLimitKernel[(size_t) i] = (float) (taps[(size_t) i] / sum);
}

int NeuralModelProcessor::getLatencySamples() const noexcept
{
    if (! convertersReady)
        return 0;
    const auto networkDelayAtHostRate = getNetworkDelaySamples() * hostSampleRate / internalSampleRate;
    return latencySamples + static_cast<int> (std::lround (networkDelayAtHostRate));
}

void NeuralModelProcessor::prepare (const juce::dsp::ProcessSpec& spec)
{
    hostSampleRate = spec.sampleRate;
    maximumBlockSize = std::max (1, static_cast<int> (spec.maximumBlockSize));
    preparedChannels = static_cast<int> (spec.numChannels);
    latencySamples = 0;
    convertersReady = false;

    const double upRatio = internalSampleRate / hostSampleRate;
    const double downRatio = 1.0 / upRatio;
    const bool rateUsable = hostSampleRate > 0.0 && std::isfinite (upRatio) && std::isfinite (downRatio);

    if (rateUsable && preparedChannels > 0)
    {
        const auto internalCapacity =
            static_cast<int> (std::ceil (maximumBlockSize * upRatio)) + conversionSlackSamples;
        const auto outputCapacity = maximumBlockSize + conversionSlackSamples;
        convertersReady = inputStage.prepare (preparedChannels, hostSampleRate, upRatio, maximumBlockSize, internalCapacity)
                          && outputStage.prepare (preparedChannels, hostSampleRate, downRatio, internalCapacity, outputCapacity);
    }

    if (convertersReady)
        latencySamples = measureConversionLag (hostSampleRate, upRatio, downRatio);

    // Primed with the lag in silence, so the first converted sample lands
    // exactly latencySamples into the output.
    const auto channels = std::max (0, preparedChannels);
    pendingOutput.setSize (channels, latencySamples + maximumBlockSize + fifoSlackSamples, false, true, false);
    pendingOutput.clear();
    pendingCount.assign (static_cast<size_t> (channels), latencySamples);
    lastOutput.assign (static_cast<size_t> (channels), 0.0f);
    hostChannels.assign (static_cast<size_t> (channels), nullptr);
    absentChannels.setSize (channels, maximumBlockSize, false, true, false);

    warmUpHistory.setSize (networkChannels, warmUpSamples);
    warmUpHistory.clear();
    warmUpPosition = {};
    needsWarmUp = {};
    bandLimitHistory = {};
    bandLimitPosition = {};
}

bool NeuralModelProcessor::loadModel (const char* jsonText, size_t size)
{
    modelLoaded = false;
    modelRejected = true;
    if (jsonText == nullptr)
        return false;

    try
    {
        const auto document = nlohmann::json::parse (jsonText, jsonText + size);
        return loadModel (document);
    }
    catch (...)
    {
        return false;
    }
}

bool NeuralModelProcessor::loadModel (const nlohmann::json& document)
{
    bool loaded = true;
    for (auto& network : networks)
        loaded = network.loadWeights (document) && loaded;
    modelLoaded = loaded;
    modelRejected = ! loaded;
    weightsShared = loaded;
    networkDelaySamples = loaded ? measureNetworkDelay (networks.front()) : 0;
    bypassHistory = {};
    needsWarmUp = {};
    return loaded;
}

void NeuralModelProcessor::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    if (! convertersReady)
        return;

    auto block = context.getOutputBlock();
    // Channels beyond those prepared have no converters and are left as they are.
    const auto channels = std::min (static_cast<int> (block.getNumChannels()), preparedChannels);
    const float target = conditioning.load();
    const bool bypassed = context.isBypassed;

    // Longer blocks than prepared for are taken in prepared-size sections, so
    // the buffers sized at prepare always suffice.
    Vantor::forEachSection (block, static_cast<size_t> (maximumBlockSize),
                            [&] (juce::dsp::AudioBlock<float> section) { processChunk (section, channels, target, bypassed); });
}

void NeuralModelProcessor::processChunk (juce::dsp::AudioBlock<float>& block, int channels, float target,
                                         bool bypassed) noexcept
{
    const auto length = static_cast<int> (block.getNumSamples());

    for (int channel = 0; channel < preparedChannels; ++channel)
    {
        // A channel the block lacks is converted as silence, which keeps its
        // converter pair going; what comes out of it is dropped.
        auto* samples = channel < channels ? block.getChannelPointer (static_cast<size_t> (channel))
                                           : absentChannels.getWritePointer (channel);
        hostChannels[static_cast<size_t> (channel)] = samples;
        if (channel >= channels)
            std::fill (samples, samples + length, 0.0f);

        // A non-finite sample would sit in the sinc filter's history and smear
        // over the next few dozen outputs; the block is overwritten below anyway.
        for (int i = 0; i < length; ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }

    const auto internalCount = inputStage.convert (hostChannels.data(), length);
    runNetworks (std::min (channels, networkChannels), internalCount, target, bypassed);
    const auto convertedCount = outputStage.convert (inputStage.getChannels(), internalCount);

    for (int channel = 0; channel < preparedChannels; ++channel)
    {
        pushConverted (channel, outputStage.getChannel (channel), convertedCount);
        popOutput (channel, hostChannels[static_cast<size_t> (channel)], length);
    }
}

void NeuralModelProcessor::runNetworks (int channels, int sampleCount, float target, bool bypassed) noexcept
{
    // Bypassed, the networks rest and there is nothing worth sharing.
    secondChannelCopied = ! bypassed && channels == networkChannels && secondChannelMatchesFirst (sampleCount);
    if (secondChannelCopied)
    {
        runNetwork (0, sampleCount, target, bypassed);
        copyFirstChannelToSecond (sampleCount);
        return;
    }

    for (int channel = 0; channel < channels; ++channel)
        runNetwork (channel, sampleCount, target, bypassed);
}

bool NeuralModelProcessor::secondChannelMatchesFirst (int sampleCount) noexcept
{
    // Bitwise comparisons: the second network would compute exactly what the
    // first does only if everything it reads is the same, bit for bit.
    const auto same = [] (const auto& a, const auto& b) { return std::memcmp (&a, &b, sizeof a) == 0; };

    return weightsShared
           && std::memcmp (inputStage.getChannel (0), inputStage.getChannel (1), sizeof (float) * (size_t) std::max (0, sampleCount)) == 0
           && networks[0].hasSameStateAs (networks[1])
           && same (previousConditioning[0], previousConditioning[1])
           && same (bypassHistory[0], bypassHistory[1])
           && bypassHistoryPosition[0] == bypassHistoryPosition[1]
           && needsWarmUp[0] == needsWarmUp[1]
           && warmUpPosition[0] == warmUpPosition[1]
           && same (bandLimitHistory[0], bandLimitHistory[1])
           && bandLimitPosition[0] == bandLimitPosition[1]
           && std::memcmp (warmUpHistory.getReadPointer (0), warmUpHistory.getReadPointer (1), sizeof (float) * (size_t) warmUpSamples) == 0;
}

void NeuralModelProcessor::copyFirstChannelToSecond (int sampleCount) noexcept
{
    if (sampleCount > 0)
        std::memcpy (inputStage.getChannel (1), inputStage.getChannel (0), sizeof (float) * (size_t) sampleCount);

    networks[1].copyStateFrom (networks[0]);
    previousConditioning[1] = previousConditioning[0];
    bypassHistory[1] = bypassHistory[0];
    bypassHistoryPosition[1] = bypassHistoryPosition[0];
    needsWarmUp[1] = needsWarmUp[0];
    warmUpPosition[1] = warmUpPosition[0];
    bandLimitHistory[1] = bandLimitHistory[0];
    bandLimitPosition[1] = bandLimitPosition[0];
    warmUpHistory.copyFrom (1, 0, warmUpHistory, 0, 0, warmUpSamples);
}

void NeuralModelProcessor::runNetwork (int channel, int sampleCount, float target, bool bypassed) noexcept
{
    if (sampleCount <= 0)
        return; // the ramp waits for a block that reaches the network

    auto& previous = previousConditioning[static_cast<size_t> (channel)];
    if (modelRejected)
    {
        previous = target;
        return;
    }

    auto& network = networks[static_cast<size_t> (channel)];
    auto* samples = inputStage.getChannel (channel);
    if (! bypassed && needsWarmUp[(size_t) channel])
        warmUp (channel, previous);
    const bool limiting = bandLimitDelaySamples() > 0;
    if (! limiting)
        rememberInput (channel, samples, sampleCount);

    const float start = previous;
    const float increment = (target - start) / static_cast<float> (sampleCount);
    const bool ramping = target != start;

    auto& history = bypassHistory[static_cast<size_t> (channel)];
    auto& position = bypassHistoryPosition[static_cast<size_t> (channel)];
    const auto delay = getNetworkDelaySamples();

    for (int i = 0; i < sampleCount; ++i)
    {
        const float input = samples[i];

        // The input as many samples back as the network (and the band limit
        // in front of it) answers late.
        float delayedInput = input;
        if (delay > 0)
        {
            delayedInput = history[(size_t) ((position + bypassHistorySamples - delay) % bypassHistorySamples)];
            history[(size_t) position] = input;
            position = (position + 1) % bypassHistorySamples;
        }

        // The band limit runs bypassed too, so that its state and the warm-up
        // history are those of a network that never stopped.
        float networkInput = input;
        if (limiting)
        {
            networkInput = bandLimit (channel, input);
            rememberInput (channel, &networkInput, 1);
        }

        if (bypassed)
        {
            samples[i] = delayedInput;
            continue;
        }

        const float value = (ramping && i < sampleCount - 1) ? start + static_cast<float> (i + 1) * increment : target;
        samples[i] = network.forward (networkInput, value);
    }

    if (bypassed)
        needsWarmUp[(size_t) channel] = true;
    previous = target;
}

float NeuralModelProcessor::bandLimit (int channel, float input) noexcept
{
    auto& history = bandLimitHistory[(size_t) channel];
    auto& position = bandLimitPosition[(size_t) channel];
    history[(size_t) position] = input;
    history[(size_t) (position + bandLimitTaps)] = input;
    position = (position + 1) % bandLimitTaps;
    // history[position, position + taps) holds the last inputs, oldest
    // first; the kernel is symmetric, so its direction does not matter.
    const auto* recent = history.data() + position;
    float sum = 0.0f;
    for (int k = 0; k < bandLimitTaps; ++k)
        sum += bandLimitKernel[(size_t) k] * recent[k];
    return sum;
}

void NeuralModelProcessor::rememberInput (int channel, const float* samples, int sampleCount) noexcept
{
    auto* history = warmUpHistory.getWritePointer (channel);
    auto& position = warmUpPosition[(size_t) channel];
    for (int i = 0; i < sampleCount; ++i)
    {
        history[position] = samples[i];
        position = (position + 1) % warmUpSamples;
    }
}

void NeuralModelProcessor::warmUp (int channel, float conditioningValue) noexcept
{
    // The history holds what came before this block; the network runs over
    // it oldest first, so it meets the block as if it had never stopped.
    auto& network = networks[(size_t) channel];
    network.clearState();

    const auto* history = warmUpHistory.getReadPointer (channel);
    const auto position = warmUpPosition[(size_t) channel];
    for (int i = 0; i < warmUpSamples; ++i)
        network.forward (history[(position + i) % warmUpSamples], conditioningValue);

    needsWarmUp[(size_t) channel] = false;
}

void NeuralModelProcessor::pushConverted (int channel, const float* samples, int count) noexcept
{
    auto& pending = pendingCount[static_cast<size_t> (channel)];
    // The FIFO has room for the lag plus a block plus slack; anything beyond
    // would mean the converters ran ahead, which they cannot, so it is dropped.
    const auto room = pendingOutput.getNumSamples() - pending;
    const auto accepted = std::min (count, room);
    if (accepted > 0)
    {
        std::memcpy (pendingOutput.getWritePointer (channel) + pending, samples, sizeof (float) * (size_t) accepted);
        pending += accepted;
    }
}

void NeuralModelProcessor::popOutput (int channel, float* destination, int count) noexcept
{
    auto& pending = pendingCount[static_cast<size_t> (channel)];
    auto& held = lastOutput[static_cast<size_t> (channel)];
    auto* fifo = pendingOutput.getWritePointer (channel);

    const auto taken = std::min (count, pending);
    if (taken > 0)
    {
        std::memcpy (destination, fifo, sizeof (float) * (size_t) taken);
        held = destination[taken - 1];
        pending -= taken;
        std::memmove (fifo, fifo + taken, sizeof (float) * (size_t) pending);
    }

    // Should the converters ever fall further behind than measured, the last
    // sample is held rather than letting unprocessed input through.
    for (int i = taken; i < count; ++i)
        destination[i] = held;
}
