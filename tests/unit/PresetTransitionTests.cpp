// Whole-state changes while playing: a preset change dips and comes back on
// the new sound without a burst above either sound; automation of one
// parameter is never faded.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/TestSupport.h"

namespace
{
constexpr double sampleRateHz = 48000.0;
constexpr int blockSize = 256;
constexpr double steadySeconds = 0.1;
// The change, the cabinet's next response arriving and fading in, the new
// ramps and filters settling.
constexpr double transitionSeconds = 0.3;
constexpr float burstAllowanceDb = 1.0f;

// A sustained open E chord (E, B, e, g#, b, e') in just intonation: every
// partial is a multiple of 41.25 Hz, so the chord repeats every 24 ms and
// the steady output's peak over a tenth of a second is its peak for good.
class Chord
{
public:
    void fill (juce::AudioBuffer<float>& buffer)
    {
        static constexpr double frequenciesHz[] = { 82.5, 123.75, 165.0, 206.25, 247.5, 330.0 };
        for (int i = 0; i < buffer.getNumSamples(); ++i, ++sample)
        {
            double value = 0.0;
            for (auto frequency : frequenciesHz)
                value += std::sin (2.0 * TestSupport::pi * frequency * (double) sample / sampleRateHz);
            buffer.setSample (0, i, (float) (0.05 * value));
        }
    }

private:
    long sample = 0;
};

class Player
{
public:
    Player() : processor (TestSupport::makePreparedProcessor (1, 2, sampleRateHz, blockSize)) {}

    // The loudest sample over the given time, and each block's peak.
    float play (double seconds, std::vector<float>* blockPeaks = nullptr)
    {
        float loudest = 0.0f;
        for (int b = 0; b < (int) (seconds * sampleRateHz / blockSize); ++b)
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            buffer.clear();
            chord.fill (buffer);
            processor->processBlock (buffer, midi);
            const auto peak = juce::jmax (buffer.getMagnitude (0, 0, blockSize), buffer.getMagnitude (1, 0, blockSize));
            if (blockPeaks != nullptr)
                blockPeaks->push_back (peak);
            loudest = juce::jmax (loudest, peak);
        }
        return loudest;
    }

    // Plays the current settings until they are steady, then their level.
    float steadyLevel()
    {
        processor->getCabinet().waitUntilIdle();
        play (0.2);
        return play (steadySeconds);
    }

    std::unique_ptr<MainAudioProcessor> processor;

private:
    Chord chord;
    juce::MidiBuffer midi;
};

float decibels (float gain) { return juce::Decibels::gainToDecibels (gain, -200.0f); }

struct Change
{
    juce::String from, to;
    float steadyBeforeDb, loudestDb, steadyAfterDb;
};

// Plays `before` steady, makes the change between two blocks while playing,
// and measures the loudest sample until the new sound is steady.
template <typename MakeChange>
Change measureChange (Player& player, const juce::String& from, const juce::String& to, MakeChange&& makeChange)
{
    const auto before = player.steadyLevel();
    makeChange();
    auto loudest = player.play (transitionSeconds);
    // Whatever arrives late (the cabinet's response) has arrived by now.
    loudest = juce::jmax (loudest, player.play (steadySeconds));
    const auto after = player.steadyLevel();
    return { from, to, decibels (before), decibels (loudest), decibels (after) };
}

void expectNoBurst (const Change& change)
{
    const auto limitDb = juce::jmax (change.steadyBeforeDb, change.steadyAfterDb) + burstAllowanceDb;
    EXPECT_LE (change.loudestDb, limitDb)
        << change.from << " -> " << change.to << ": steady " << change.steadyBeforeDb << " dBFS before, "
        << change.steadyAfterDb << " dBFS after, loudest " << change.loudestDb << " dBFS";
}
} // namespace

TEST (PresetTransitions, EveryFactoryPresetStepStaysUnderTheLouderSound)
{
    Player player;
    auto& presets = player.processor->getPresetManager();
    const auto factory = presets.getFactoryPresets();
    ASSERT_GE (factory.size(), 2);

    presets.loadPreset (factory[0]);
    // Stepping through the list and round to the start again, as ">" does.
    for (int i = 0; i < factory.size(); ++i)
    {
        const auto& from = factory[i];
        const auto& to = factory[(i + 1) % factory.size()];
        const auto change = measureChange (player, from, to, [&] { presets.loadPreset (to); });
        expectNoBurst (change);
    }
}

TEST (PresetTransitions, UserPresetWithAnExternalResponseStaysUnderTheLouderSound)
{
    const TestSupport::TemporaryFolder temporary;
    // A loud made-up cabinet: a strong first sample and a short decay.
    const auto responseFile = temporary.folder.getChildFile ("loud.wav");
    {
        juce::AudioBuffer<float> response (1, 2048);
        juce::Random random (7);
        for (int i = 0; i < response.getNumSamples(); ++i)
            response.setSample (0, i, (i == 0 ? 1.0f : 0.5f * (random.nextFloat() - 0.5f)) * std::exp (-(float) i / 300.0f));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (responseFile.createOutputStream().release(), sampleRateHz, 1, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (response, 0, response.getNumSamples());
    }

    Player player;
    auto& presets = player.processor->getPresetManager();
    presets.loadPreset ("Black Crown-ish");
    player.processor->getCabinet().setLeftExternalIR (responseFile);
    player.processor->getCabinet().waitUntilIdle();
    const auto presetFile = temporary.folder.getChildFile ("Loud Cabinet.preset");
    ASSERT_TRUE (player.processor->captureFullState()->writeTo (presetFile));

    presets.loadPreset ("Default");
    player.processor->getCabinet().waitUntilIdle();
    for (int round = 0; round < 2; ++round)
    {
        expectNoBurst (measureChange (player, "Default", "Loud Cabinet", [&] { presets.loadPresetFile (presetFile); }));
        expectNoBurst (measureChange (player, "Loud Cabinet", "Default", [&] { presets.loadPreset ("Default"); }));
    }
}

TEST (PresetTransitions, AutomationOfOneParameterPlaysAtTheNextBlockWithoutAFade)
{
    Player player;
    player.processor->getPresetManager().loadPreset ("Default");
    const auto before = player.steadyLevel();

    // The master turned down 12 dB by the host between two blocks.
    TestSupport::setParameter (*player.processor, "master", -12.0f);
    std::vector<float> peaks;
    player.play (0.2, &peaks);

    // No dip: every block plays (the master ramps down, it is not cut) ...
    for (size_t b = 0; b < peaks.size(); ++b)
        EXPECT_GT (decibels (peaks[b]), decibels (before) - 30.0f) << "block " << b << " after the change";
    // ... starting at the next block, which is already below the old level.
    EXPECT_LT (peaks[1], peaks[0]);
    EXPECT_LT (decibels (peaks.back()), decibels (before) - 6.0f);
}
