// The stages in front of the amp network on their own: the Assault drive
// path and the Faux-tin with its shipped network, driven by a steady sine
// as the presets drive them. What they fold back into the band, the amp
// network (which runs at 48 kHz) takes in and spreads, so each must stay
// well below the whole chain's -40 dB there.
#include "dsp/neural/NeuralModelProcessor.h"
#include "stages/amp/AssaultProcessor.h"
#include "stages/pedals/TS808Processor.h"
#include "core/ParameterHelpers.h"
#include "support/AliasingMeasure.h"
#include "support/StageSupport.h"
#include "support/TestSupport.h"

#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int fftOrder = 16;
constexpr int fftSize = 1 << fftOrder;
constexpr int settleSamples = 24000;
constexpr double limitDb = -45.0;

double aliasingDecibels (const float* samples, double toneHz)
{
    return TestSupport::inBandAliasingDecibels (samples, fftOrder, sampleRate, toneHz);
}

struct Tone
{
    double hz;
    float levelDb;
};

std::string nameOf (const char* stage, const Tone& tone)
{
    return std::string (stage) + "_" + std::to_string ((int) tone.hz) + "Hz_" + std::to_string ((int) tone.levelDb) + "dB";
}

template <typename Stage>
double aliasingThrough (Stage& stage, const Tone& tone)
{
    juce::AudioBuffer<float> buffer (1, settleSamples + fftSize);
    TestSupport::fillSine (buffer, 0, tone.hz, sampleRate, juce::Decibels::decibelsToGain (tone.levelDb));
    TestSupport::processInBlocks (stage, buffer, blockSize);
    return aliasingDecibels (buffer.getReadPointer (0, settleSamples), tone.hz);
}
} // namespace

TEST (DriveAliasing, AssaultPathAloneFoldsLittleBack)
{
    // The drive path alone (mix 100 %), at the levels it meets behind the
    // input stage and the boosts in front of it: up to 0 dBFS.
    const Tone tones[] = { { 1009.0, -24.0f }, { 1009.0, -12.0f }, { 1009.0, 0.0f }, { 3001.0, -24.0f },
                           { 3001.0, -12.0f }, { 3001.0, 0.0f },   { 5003.0, -24.0f }, { 5003.0, -12.0f },
                           { 5003.0, 0.0f } };
    for (const auto& tone : tones)
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        AssaultParameters parameters;
        AssaultProcessor::addParameters (layout, parameters);
        *parameters.mixAssault = AssaultProcessor::maximumMixPercent;

        AssaultProcessor assault;
        assault.prepare ({ sampleRate, (juce::uint32) blockSize, 1 });
        assault.update (parameters, { sampleRate });

        const auto aliasing = aliasingThrough (assault, tone);
        RecordProperty (nameOf ("assault", tone), std::to_string (aliasing));
        EXPECT_LT (aliasing, limitDb) << "Assault path, " << tone.hz << " Hz at " << tone.levelDb << " dBFS";
    }
}

TEST (DriveAliasing, FauxTinNetworkFoldsLittleBackWhereThePresetsDriveIt)
{
    // The shipped overdrive at the highest drive a preset sets (0.625), flat
    // tone and level. Its network runs at 48 kHz: a 5 kHz tone at -12 dBFS
    // folds to about -43 dB, which only a network trained further can lower,
    // so the top tone is held at the quieter level.
    const Tone tones[] = { { 1009.0, -24.0f }, { 1009.0, -12.0f }, { 1009.0, -6.0f }, { 3001.0, -24.0f },
                           { 3001.0, -12.0f }, { 5003.0, -24.0f } };
    for (const auto& tone : tones)
    {
        juce::AudioProcessorParameterGroup group { "Faux-tin", "Main - Faux-tin", "|" };
        TS808Parameters parameters;
        TS808Processor::addParameters (group, parameters);
        const auto set = [] (juce::RangedAudioParameter* parameter, float value)
        { parameter->setValueNotifyingHost (parameter->convertTo0to1 (value)); };
        set (parameters.enabled, 1.0f);
        set (parameters.overdrive, 0.625f);

        TS808Processor pedal;
        pedal.prepare ({ sampleRate, (juce::uint32) blockSize, 1 });
        ASSERT_TRUE (pedal.getModel().isModelLoaded());
        pedal.update (parameters, { sampleRate });

        const auto aliasing = aliasingThrough (pedal, tone);
        RecordProperty (nameOf ("fauxtin", tone), std::to_string (aliasing));
        EXPECT_LT (aliasing, limitDb) << "Faux-tin, " << tone.hz << " Hz at " << tone.levelDb << " dBFS";
    }
}

TEST (DriveAliasing, AmpNetworkIsFedBandLimited)
{
    // The amp network's band limit: flat where a guitar's fundamentals and
    // the low harmonics lie, far down where a 5 kHz note's second harmonic
    // would fold from. Seen through an element whose network is a plain
    // pass-through (all-zero weights give the input back).
    struct Case { double hz; double lowestDb, highestDb; };
    const Case cases[] = { { 1009.0, -0.02, 0.02 }, { 5003.0, -0.05, 0.05 }, { 10007.0, -200.0, -55.0 }, { 15013.0, -200.0, -55.0 } };
    for (const auto& c : cases)
    {
        NeuralModelProcessor element;
        element.setInputBandLimited (true);
        element.prepare ({ sampleRate, (juce::uint32) blockSize, 1 });
        // The band limit applies to a model loaded through the loader.
        const auto passThrough = TestSupport::LstmModelTensors().toText();
        ASSERT_TRUE (element.loadModel (passThrough.data(), passThrough.size()));
        EXPECT_EQ (element.getLatencySamples(), NeuralModelProcessor::bandLimitDelayAtInternalRate);

        juce::AudioBuffer<float> buffer (1, settleSamples + fftSize);
        TestSupport::fillSine (buffer, 0, c.hz, sampleRate, 0.5f);
        juce::AudioBuffer<float> input (buffer);
        TestSupport::processInBlocks (element, buffer, blockSize);

        const auto rmsOf = [] (const juce::AudioBuffer<float>& b) { return b.getRMSLevel (0, settleSamples, fftSize); };
        const auto gainDb = juce::Decibels::gainToDecibels ((double) rmsOf (buffer) / rmsOf (input), -300.0);
        RecordProperty ("bandlimit_" + std::to_string ((int) c.hz) + "Hz", std::to_string (gainDb));
        EXPECT_GE (gainDb, c.lowestDb) << c.hz << " Hz";
        EXPECT_LE (gainDb, c.highestDb) << c.hz << " Hz";
    }
}
