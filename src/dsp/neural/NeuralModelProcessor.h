#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <vector>

#include <juce_dsp/juce_dsp.h>
#include <nlohmann/json_fwd.hpp>

#include "ConvertedOutputFifo.h"
#include "LstmNetwork.h"
#include "ResamplingStage.h"

// Runs one LstmNetwork per channel (channels 0 and 1) at a fixed 48 kHz,
// between sample-rate converters, with a conditioning value ramped once per
// block. Further channels are only converted there and back.
//
// The converters hold back their filter lookahead, so the stream out of the
// second one lags the host blocks by a few dozen samples, and by one sample
// more or less from block to block. An output FIFO primed at prepare with
// exactly that lag absorbs it: every block comes out complete and the whole
// element delays the signal by a fixed getLatencySamples().
class NeuralModelProcessor
{
public:
    static constexpr double internalSampleRate = 48000.0;
    static constexpr int networkChannels = 2;

    NeuralModelProcessor() = default;

    // Allocates every buffer; the model is kept.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // A bypassed context passes the converted input (delayed like the
    // network) and leaves the networks idle, keeping the last
    // warmUpSamples of their input. Switched back on, a network first runs
    // over that history, so that it continues from a warm state; the
    // history is run a block's worth at a time on top of each block (the
    // network runs at twice the real rate until it has caught up with the
    // present, warmUpSamples later), so that no one block pays for all of
    // it. Until then the element goes on passing the converted input, and
    // then crossfades to the network over fadeInSamples.
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    // Does nothing on purpose: network and converter state carry over a
    // host reset, as the amp and pedal expect; prepare starts afresh.
    void reset() noexcept {}

    // May be called from any thread; a block reads it once.
    void setConditioning (float newConditioning) noexcept { conditioning.exchange (newConditioning); }

    // Parses a model file and loads it into both channel networks. A file that
    // does not parse or has the wrong tensors makes the element pass the
    // converted input through (as if bypassed) until a load succeeds, and
    // returns false. Not for the audio thread, nor concurrent with process.
    bool loadModel (const char* jsonText, size_t size);
    bool loadModel (const nlohmann::json& document);

    // Whether the last loadModel call succeeded (false before the first).
    bool isModelLoaded() const noexcept { return modelLoaded; }

    // False only after a failed load. Networks that were never loaded have
    // all-zero weights, which give exactly the input back.
    bool isModelUsable() const noexcept { return ! modelRejected; }

    // Weights may also be loaded into the networks directly (loadModelWeights).
    // They may then differ between the channels, so from here on each network
    // always computes its own channel.
    LstmNetwork& getNetwork (int channel) noexcept
    {
        weightsShared = false;
        return networks[static_cast<size_t> (channel)];
    }

    // Both networks run the given kernel from here on (see LstmNetwork::setKernel).
    void setKernel (LstmNetwork::Kernel kernel) noexcept
    {
        for (auto& network : networks)
            network.setKernel (kernel);
    }
    LstmNetwork::Kernel getKernel() const noexcept { return networks.front().getKernel(); }

    // The fixed delay of the element at the prepared rate, in host samples:
    // the converters' lag plus the network's own delay. 0 before prepare or
    // when the rate cannot be converted (the element then passes audio
    // through untouched).
    int getLatencySamples() const noexcept;

    // Whether the last section that reached the networks had two identical
    // channels and so ran the first network only. For checks and tools; the
    // audio thread writes it.
    bool lastRanOneNetworkForTwoChannels() const noexcept { return secondChannelCopied; }

    // How many samples at the internal rate the loaded network's output lags
    // its input by (a trained model answers about a sample late), plus the
    // input band limit's delay when it is on. Bypassed, the element delays
    // the converted input by as much, so switching never moves the audio in
    // time.
    int getNetworkDelaySamples() const noexcept { return networkDelaySamples + bandLimitDelaySamples(); }
    static constexpr int maximumNetworkDelaySamples = 8;

    // A linear-phase low-pass on what the network is fed (at the internal
    // rate), for a network behind stages whose harmonics reach far up: fed a
    // 5 kHz note together with its harmonics at 10 and 15 kHz, a network
    // folds their products back into the band. It passes up to 5 kHz within
    // 0.01 dB and is 60 dB down from 10 kHz. Off by default; it applies to a
    // model loaded with loadModel and adds its delay to the latency. Not for
    // the audio thread: the latency changes.
    void setInputBandLimited (bool shouldBeBandLimited) noexcept;
    static constexpr int bandLimitTaps = 41;
    static constexpr int bandLimitDelayAtInternalRate = (bandLimitTaps - 1) / 2;
    static constexpr double bandLimitCutoffHz = 7600.0;
    static constexpr double bandLimitKaiserBeta = 5.65;
    // Input history (at the internal rate) a network is warmed up on when
    // switched back on: 25 ms, a bounded cost at the switch.
    static constexpr int warmUpSamples = 1200;
    // The crossfade from the converted input to a network that has caught
    // up (at the internal rate: 2 ms).
    static constexpr int fadeInSamples = 96;

private:
    void processChunk (juce::dsp::AudioBlock<float>& block, int channels, float target, bool bypassed) noexcept;
    void runNetworks (int channels, int sampleCount, float target, bool bypassed) noexcept;
    void runNetwork (int channel, int sampleCount, float target, bool bypassed) noexcept;
    // Identical channels (a mono source on a stereo track) are computed once:
    // when the second network would see exactly what the first sees, from
    // exactly the same state, the first one's result and state are copied.
    bool secondChannelMatchesFirst (int sampleCount) noexcept;
    void copyFirstChannelToSecond (int sampleCount) noexcept;
    void rememberInput (int channel, const float* samples, int sampleCount) noexcept;
    void catchUp (int channel, int steps, float conditioningValue) noexcept;
    // Band-limits the block's network inputs into bandLimitedInput.
    void bandLimitBlock (int channel, const float* samples, int sampleCount) noexcept;
    int bandLimitDelaySamples() const noexcept { return bandLimited && modelLoaded ? bandLimitDelayAtInternalRate : 0; }

    std::array<LstmNetwork, networkChannels> networks;
    std::atomic<float> conditioning { 0.0f };
    std::array<float, networkChannels> previousConditioning {};

    ResamplingStage inputStage;
    ResamplingStage outputStage;

    // Per channel: converted samples waiting for their host block.
    Vantor::ConvertedOutputFifo convertedOutput;
    std::vector<float*> hostChannels;
    juce::AudioBuffer<float> absentChannels;

    double hostSampleRate = 0.0;
    int maximumBlockSize = 0;
    int preparedChannels = 0;
    int latencySamples = 0;
    int networkDelaySamples = 0;
    // Per channel: the last network inputs, for the bypassed output.
    static constexpr int bypassHistorySamples = maximumNetworkDelaySamples + bandLimitDelayAtInternalRate;
    std::array<std::array<float, bypassHistorySamples>, networkChannels> bypassHistory {};
    std::array<int, networkChannels> bypassHistoryPosition {};
    // Per channel: the recent network input, and whether the network sat out
    // the last blocks and has to be warmed up before it is heard again.
    // The history holds warmUpSamples and room for the blocks that arrive
    // while a network catches up; behind is how many of its latest samples
    // the network has still to run (0 once it is current), fadeIn how far
    // its crossfade has come.
    juce::AudioBuffer<float> warmUpHistory;
    int warmUpCapacity = warmUpSamples;
    std::array<int, networkChannels> warmUpPosition {};
    std::array<bool, networkChannels> needsWarmUp {};
    std::array<int, networkChannels> behind {};
    std::array<int, networkChannels> fadeIn { fadeInSamples, fadeInSamples };
    bool convertersReady = false;
    bool modelLoaded = false;
    bool modelRejected = false;
    // Both networks hold the same weights (one model loaded into both).
    bool weightsShared = false;
    bool secondChannelCopied = false;
    // The band limit's kernel; per channel its line (the last
    // bandLimitTaps - 1 inputs, then room for a block) and its output.
    bool bandLimited = false;
    std::array<float, bandLimitTaps> bandLimitKernel {};
    juce::AudioBuffer<float> bandLimitLine;
    juce::AudioBuffer<float> bandLimitedInput;
};
