// Block CPU as a host sees it: the whole processor at 48 kHz in small blocks,
// one block per block period (a block run flat out after the one before
// finds warm caches and a busy clock, which a host's callback does not), with
// the events that used to cost one block the most: the pedal board, the
// Faux-tin and the amp switched on, a state restore and a preset load (and
// their parts: The Howler on, the Assault blended in, another cabinet). Each
// block's time is a share of its budget (its length at the sample rate);
// reported are the mean, the 99.9th percentile and the largest share over
// the whole run, and the largest in the quarter second after each event.
// The same sequence run flat out shows what pacing costs.
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "KernelChoice.h"
#include "StageBenchmarkSupport.h"
#include "processor/MainProcessor.h"

namespace
{
constexpr double sampleRateHz = 48000.0;
constexpr double settleSeconds = 0.1;
constexpr double quietSeconds = 0.15;
constexpr double afterEventSeconds = 0.25;
constexpr int rounds = 2;

enum class Pace
{
    realTime,
    flatOut
};

enum class Input
{
    identical, // a mono guitar on both channels of a stereo track
    trueStereo
};

void setParameter (MainProcessor& processor, const char* parameterId, float value)
{
    auto* parameter = processor.getValueTreeState().getParameter (parameterId);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

juce::MemoryBlock stateOf (MainProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

struct Event
{
    std::string name;
    std::function<void()> setUp;    // before the quiet blocks
    std::function<void()> happen;   // between two blocks
};

class PacedRun
{
public:
    PacedRun (MainProcessor& processorToRun, int blockSizeToRun, Input inputKind, Pace paceToKeep)
        : processor (processorToRun), blockSize (blockSizeToRun), input (inputKind), pace (paceToKeep),
          buffer (2, blockSizeToRun),
          period (std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (blockSizeToRun / sampleRateHz)))
    {
        next = Clock::now();
    }

    // Runs the blocks of the given length of audio; returns each block's
    // share of its budget.
    std::vector<double> run (double seconds)
    {
        const auto blocks = std::max (1, (int) (seconds * sampleRateHz / blockSize));
        std::vector<double> shares;
        shares.reserve ((size_t) blocks);
        const double budgetSeconds = blockSize / sampleRateHz;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                buffer.setSample (0, i, 0.3f * (random.nextFloat() - 0.5f));
                buffer.setSample (1, i, input == Input::identical ? buffer.getSample (0, i)
                                                                  : 0.3f * (random.nextFloat() - 0.5f));
            }
            const auto start = Clock::now();
            processor.processBlock (buffer, midi);
            const auto end = Clock::now();
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            shares.push_back (std::chrono::duration<double> (end - start).count() / budgetSeconds);

            if (pace == Pace::realTime)
            {
                next += period;
                if (next < end)
                    next = end; // a block overran: the host would have dropped out; start afresh
                std::this_thread::sleep_until (next);
            }
        }
        return shares;
    }

private:
    using Clock = std::chrono::steady_clock;
    MainProcessor& processor;
    const int blockSize;
    const Input input;
    const Pace pace;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    juce::Random random { 1 };
    const Clock::duration period;
    Clock::time_point next;
};

void pacedBlocks (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const auto input = state.range (1) == 0 ? Input::identical : Input::trueStereo;
    const auto pace = state.range (2) == 0 ? Pace::realTime : Pace::flatOut;

    MainProcessor processor;
    processor.setBusesLayout ({ { juce::AudioChannelSet::stereo() }, { juce::AudioChannelSet::stereo() } });
    processor.setRateAndBufferSizeDetails (sampleRateHz, blockSize);
    processor.prepareToPlay (sampleRateHz, blockSize);
    BenchKernel::apply (processor);
    state.SetLabel (LstmNetwork::getKernelName (BenchKernel::inUse()));

    // Two documents to restore in turn: the defaults, and a rig with both
    // neural pedals' neighbours on and the Assault blended in.
    const auto defaults = stateOf (processor);
    setParameter (processor, "pluginEnabledTS808", 1.0f);
    setParameter (processor, "pluginEnabledHowler", 1.0f);
    setParameter (processor, "mixAssault", 50.0f);
    const auto rig = stateOf (processor);
    processor.setStateInformation (defaults.getData(), (int) defaults.getSize());

    const auto restore = [&processor] (const juce::MemoryBlock& document)
    { processor.setStateInformation (document.getData(), (int) document.getSize()); };
    auto& presets = processor.getPresetManager();

    const std::vector<Event> events {
        { "board", [&] { setParameter (processor, "pluginEnabledTS808", 1.0f); setParameter (processor, "pedalsEnabled", 0.0f); },
          [&] { setParameter (processor, "pedalsEnabled", 1.0f); } },
        { "fauxtin", [&] { setParameter (processor, "pluginEnabledTS808", 0.0f); },
          [&] { setParameter (processor, "pluginEnabledTS808", 1.0f); } },
        { "amp", [&] { setParameter (processor, "ampEnabled", 0.0f); }, [&] { setParameter (processor, "ampEnabled", 1.0f); } },
        { "restore", [&] { restore (defaults); }, [&] { restore (rig); } },
        { "preset", [&] { presets.loadPreset ("Low Gain Mids"); }, [&] { presets.loadPreset ("The Howling"); } },
        // The parts of those documents one at a time, and no event at all
        // (how large the largest block is anyway).
        { "howler", [] {}, [&] { setParameter (processor, "pluginEnabledHowler", 1.0f); } },
        { "assault", [] {}, [&] { setParameter (processor, "mixAssault", 50.0f); } },
        { "cabinet", [] {}, [&] { setParameter (processor, "leftImpulseResponseIndex", 3.0f); } },
        { "nothing", [] {}, [] {} },
    };

    std::vector<double> all, worstAfter (events.size(), 0.0);
    for (auto _ : state)
    {
        PacedRun run (processor, blockSize, input, pace);
        run.run (0.5); // settle: converters primed, gains at their targets
        for (int round = 0; round < rounds; ++round)
            for (size_t e = 0; e < events.size(); ++e)
            {
                restore (defaults);
                events[e].setUp();
                processor.getCabinet().waitUntilIdle();
                // Setting up is an event too (a restore, perhaps another
                // cabinet): it settles before the quiet blocks count.
                run.run (settleSeconds);
                const auto quiet = run.run (quietSeconds);
                events[e].happen();
                const auto after = run.run (afterEventSeconds);
                all.insert (all.end(), quiet.begin(), quiet.end());
                all.insert (all.end(), after.begin(), after.end());
                worstAfter[e] = std::max (worstAfter[e], *std::max_element (after.begin(), after.end()));
            }
    }

    std::sort (all.begin(), all.end());
    double sum = 0.0;
    for (auto share : all)
        sum += share;
    const auto percent = [] (double share) { return benchmark::Counter (100.0 * share); };
    state.counters["mean_pct"] = percent (sum / (double) all.size());
    state.counters["p999_pct"] = percent (all[std::min (all.size() - 1, (size_t) (0.999 * (double) all.size()))]);
    state.counters["max_pct"] = percent (all.back());
    for (size_t e = 0; e < events.size(); ++e)
        state.counters[events[e].name + "_max_pct"] = percent (worstAfter[e]);
}
} // namespace

BENCHMARK (pacedBlocks)
    ->Name ("MainProcessor/paced48k")
    ->ArgNames ({ "block", "stereo", "flatOut" })
    ->ArgsProduct ({ { 64, 128 }, { 0, 1 }, { 0, 1 } })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);
