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
constexpr int conversionSlackSamples = 64;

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

    const auto channels = std::max (0, preparedChannels);
    convertedOutput.prepare (channels, latencySamples, maximumBlockSize);
    hostChannels.assign (static_cast<size_t> (channels), nullptr);
    absentChannels.setSize (channels, maximumBlockSize, false, true, false);

    // A catching-up network falls behind by at most one block beyond the
    // history it starts from.
    warmUpCapacity = warmUpSamples + inputStage.getCapacity();
    warmUpHistory.setSize (networkChannels, warmUpCapacity);
    warmUpHistory.clear();
    warmUpPosition = {};
    needsWarmUp = {};
    behind = {};
    fadeIn.fill (fadeInSamples);
    const auto internalCapacity = inputStage.getCapacity();
    bandLimitLine.setSize (networkChannels, bandLimitTaps - 1 + internalCapacity);
    bandLimitLine.clear();
    bandLimitedInput.setSize (networkChannels, std::max (1, internalCapacity));
    bandLimitedInput.clear();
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
    behind = {};
    fadeIn.fill (fadeInSamples);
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
        convertedOutput.push (channel, outputStage.getChannel (channel), convertedCount);
        convertedOutput.pop (channel, hostChannels[static_cast<size_t> (channel)], length);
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
           && behind[0] == behind[1]
           && fadeIn[0] == fadeIn[1]
           && warmUpPosition[0] == warmUpPosition[1]
           && std::memcmp (bandLimitLine.getReadPointer (0), bandLimitLine.getReadPointer (1), sizeof (float) * (size_t) (bandLimitTaps - 1)) == 0
           && std::memcmp (warmUpHistory.getReadPointer (0), warmUpHistory.getReadPointer (1), sizeof (float) * (size_t) warmUpCapacity) == 0;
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
    behind[1] = behind[0];
    fadeIn[1] = fadeIn[0];
    warmUpPosition[1] = warmUpPosition[0];
    bandLimitLine.copyFrom (1, 0, bandLimitLine, 0, 0, bandLimitTaps - 1);
    warmUpHistory.copyFrom (1, 0, warmUpHistory, 0, 0, warmUpCapacity);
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
    auto& lag = behind[(size_t) channel];
    if (! bypassed && needsWarmUp[(size_t) channel])
    {
        // From a clear state over the history, oldest first, so that it
        // meets the present as if it had never stopped.
        network.clearState();
        needsWarmUp[(size_t) channel] = false;
        lag = warmUpSamples;
    }
    // A network still catching up is not heard yet.
    const bool silent = bypassed || lag > 0;
    auto& fade = fadeIn[(size_t) channel];
    // The band limit runs bypassed too, so that its state and the warm-up
    // history are those of a network that never stopped.
    const float* networkInputs = samples;
    if (bandLimitDelaySamples() > 0)
    {
        bandLimitBlock (channel, samples, sampleCount);
        networkInputs = bandLimitedInput.getReadPointer (channel);
    }
    rememberInput (channel, networkInputs, sampleCount);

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

        const float networkInput = networkInputs[i];
        if (silent)
        {
            samples[i] = delayedInput;
            continue;
        }

        const float value = (ramping && i < sampleCount - 1) ? start + static_cast<float> (i + 1) * increment : target;
        const float output = network.forward (networkInput, value);
        if (fade < fadeInSamples)
        {
            ++fade;
            const float gain = static_cast<float> (fade) / static_cast<float> (fadeInSamples);
            samples[i] = delayedInput + gain * (output - delayedInput);
        }
        else
        {
            samples[i] = output;
        }
    }

    if (bypassed)
    {
        needsWarmUp[(size_t) channel] = true;
        lag = 0;
    }
    else if (lag > 0)
    {
        // The block's own samples joined the history; run them and as many
        // older ones.
        lag += sampleCount;
        catchUp (channel, std::min (lag, 2 * sampleCount), target);
        if (lag == 0)
            fade = 0;
    }
    previous = target;
}

void NeuralModelProcessor::bandLimitBlock (int channel, const float* samples, int sampleCount) noexcept
{
    // The line holds the inputs before this block, oldest first, and then the
    // block. Each output is its own sum over the kernel in the same order, so
    // the outputs are independent and computed side by side, in lanes.
    constexpr int held = bandLimitTaps - 1;
    auto* line = bandLimitLine.getWritePointer (channel);
    auto* output = bandLimitedInput.getWritePointer (channel);
    std::memcpy (line + held, samples, sizeof (float) * (size_t) sampleCount);

    constexpr int lanes = 8;
    int first = 0;
    for (; first + lanes <= sampleCount; first += lanes)
    {
        float sums[lanes] {};
        for (int k = 0; k < bandLimitTaps; ++k)
        {
            const float tap = bandLimitKernel[(size_t) k];
            for (int lane = 0; lane < lanes; ++lane)
                sums[lane] += tap * line[first + lane + k];
        }
        std::memcpy (output + first, sums, sizeof sums);
    }
    for (; first < sampleCount; ++first)
    {
        float sum = 0.0f;
        for (int k = 0; k < bandLimitTaps; ++k)
            sum += bandLimitKernel[(size_t) k] * line[first + k];
        output[first] = sum;
    }
    std::memmove (line, line + sampleCount, sizeof (float) * (size_t) held);
}

void NeuralModelProcessor::rememberInput (int channel, const float* samples, int sampleCount) noexcept
{
    auto* history = warmUpHistory.getWritePointer (channel);
    auto& position = warmUpPosition[(size_t) channel];
    for (int i = 0; i < sampleCount; ++i)
    {
        history[position] = samples[i];
        position = (position + 1) % warmUpCapacity;
    }
}

void NeuralModelProcessor::catchUp (int channel, int steps, float conditioningValue) noexcept
{
    auto& network = networks[(size_t) channel];
    auto& lag = behind[(size_t) channel];
    const auto* history = warmUpHistory.getReadPointer (channel);
    auto index = (warmUpPosition[(size_t) channel] + warmUpCapacity - lag) % warmUpCapacity;
    for (int i = 0; i < steps; ++i)
    {
        network.forward (history[index], conditioningValue);
        index = index + 1 == warmUpCapacity ? 0 : index + 1;
    }
    lag -= steps;
}
