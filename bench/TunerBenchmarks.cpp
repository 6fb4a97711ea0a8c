// What the tuner costs the editor's thread: one refresh's worth of input
// pushed through the decimating filter, and one analysis, at common rates.
// The analysis is measured on a held note, when its window is longest.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "dsp/PitchDetector.h"

namespace
{
constexpr double refreshesPerSecond = 30.0;

std::vector<float> heldNote (double sampleRate, double seconds)
{
    std::vector<float> samples ((size_t) (sampleRate * seconds));
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto t = (double) i / sampleRate;
        samples[i] = (float) (0.2 * std::sin (2.0 * 3.141592653589793 * 82.41 * t)
                              + 0.1 * std::sin (2.0 * 3.141592653589793 * 164.82 * t));
    }
    return samples;
}

void tunerAnalysis (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    const auto hop = (int) (sampleRate / refreshesPerSecond);
    const auto samples = heldNote (sampleRate, 1.0);

    Vantor::PitchDetector detector;
    detector.prepare (sampleRate);
    for (int start = 0; start + hop <= (int) samples.size(); start += hop)
    {
        detector.push (samples.data() + start, hop);
        detector.analyse();
    }

    for (auto _ : state)
        benchmark::DoNotOptimize (detector.analyse());
}

void tunerInputFilter (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    const auto hop = (int) (sampleRate / refreshesPerSecond);
    const auto samples = heldNote (sampleRate, 1.0);

    Vantor::PitchDetector detector;
    detector.prepare (sampleRate);
    for (auto _ : state)
        detector.push (samples.data(), hop);
}
} // namespace

BENCHMARK (tunerAnalysis)->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMicrosecond);
BENCHMARK (tunerInputFilter)->Arg (48000)->Arg (96000)->Unit (benchmark::kMicrosecond);
