// The shared oversampled distortion section: the 0.7 bound of the shapers,
// the oversamplers' latencies, the dry path that follows them and the
// aliasing left by the shaper at the drives its owners use.
#include "dsp/DistortionStage.h"
#include "dsp/OversampledLadder.h"
#include "support/AliasingMeasure.h"
#include "support/AllocationCounter.h"
#include "support/StageSupport.h"
#include "support/TestSupport.h"

#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

void prepareStage (DistortionStage& stage, int channels = 2)
{
    stage.prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) channels });
    stage.reset();
}

void processBlock (DistortionStage& stage, juce::AudioBuffer<float>& buffer)
{
    TestSupport::processInBlocks (stage, buffer);
}

bool isWholeNumber (float value) { return std::abs (value - std::round (value)) < 1.0e-4f; }
} // namespace

TEST (DistortionShaper, OversampledBlockNeverExceedsSevenTenths)
{
    // Inputs from silence to far beyond full scale, as a driven signal gives.
    juce::AudioBuffer<float> source (2, 2001);
    for (int i = 0; i < source.getNumSamples(); ++i)
    {
        const auto x = (float) (i - 1000);
        source.setSample (0, i, x * 0.001f); // -1 .. 1
        source.setSample (1, i, x);          // -1000 .. 1000
    }

    for (const auto shaperType : { (int) DistortionStage::tangentShaper, (int) DistortionStage::rationalShaper })
    {
        DistortionStage stage;
        stage.setShaperType (shaperType);

        juce::AudioBuffer<float> buffer;
        buffer.makeCopyOf (source);
        stage.shape (juce::dsp::AudioBlock<float> (buffer));

        EXPECT_LE (buffer.getMagnitude (0, 0, buffer.getNumSamples()), DistortionStage::shaperOutputScale) << "shaper " << shaperType;
        EXPECT_LE (buffer.getMagnitude (1, 0, buffer.getNumSamples()), DistortionStage::shaperOutputScale) << "shaper " << shaperType;

        // Far beyond full scale both curves sit exactly on the bound once two
        // inputs in a row are there (the first output is the mean of the
        // curve from the silent start).
        EXPECT_FLOAT_EQ (buffer.getSample (1, 1), -DistortionStage::shaperOutputScale) << "shaper " << shaperType;
        EXPECT_FLOAT_EQ (buffer.getSample (1, 2000), DistortionStage::shaperOutputScale) << "shaper " << shaperType;

        // Small signals pass nearly linearly, scaled by 0.7: the mean of the
        // curve between two small inputs is their midpoint (0.0095 here).
        EXPECT_NEAR (buffer.getSample (0, 1010), 0.7f * 0.0095f, 1.0e-5f) << "shaper " << shaperType;
    }
}

TEST (DistortionShaper, UnknownShaperLeavesTheSignalUnshaped)
{
    DistortionStage stage;
    stage.setShaperType (7);
    juce::AudioBuffer<float> buffer (1, 3);
    buffer.setSample (0, 0, -5.0f);
    buffer.setSample (0, 1, 0.25f);
    buffer.setSample (0, 2, 40.0f);
    stage.shape (juce::dsp::AudioBlock<float> (buffer));
    EXPECT_EQ (buffer.getSample (0, 0), -5.0f);
    EXPECT_EQ (buffer.getSample (0, 1), 0.25f);
    EXPECT_EQ (buffer.getSample (0, 2), 40.0f);
}

TEST (DistortionStageLatency, CompensatedOversamplersHaveWholeSampleLatency)
{
    DistortionStage stage;
    prepareStage (stage);

    struct Pair { int plain, compensated; };
    const Pair pairs[] = { { DistortionStage::twoTimes, DistortionStage::twoTimesCompensated },
                           { DistortionStage::fourTimes, DistortionStage::fourTimesCompensated },
                           { DistortionStage::eightTimes, DistortionStage::eightTimesCompensated } };

    float previous = 0.0f;
    for (const auto& pair : pairs)
    {
        const auto plain = stage.getOversamplerLatency (pair.plain);
        const auto compensated = stage.getOversamplerLatency (pair.compensated);
        RecordProperty ("latency_" + std::to_string (pair.plain), std::to_string (plain));
        RecordProperty ("latency_" + std::to_string (pair.compensated), std::to_string (compensated));

        EXPECT_GT (plain, previous) << "higher factors add filter stages";
        EXPECT_TRUE (isWholeNumber (compensated)) << compensated;
        EXPECT_GE (compensated, plain);
        EXPECT_LT (compensated - plain, 1.7f);
        previous = plain;
    }
}

TEST (DistortionStageLatency, DryPathFollowsTheOversamplerLatencyUpToTenSamples)
{
    // With the wet share at 0 only the latency-matched dry signal comes out.
    for (const auto index : { (int) DistortionStage::twoTimesCompensated, (int) DistortionStage::fourTimesCompensated,
                              (int) DistortionStage::eightTimesCompensated })
    {
        DistortionStage stage;
        stage.setOversamplerIndex (index);
        stage.setMixProportion (0.0f);
        stage.setDriveGainDecibels (24.0f);
        stage.setCompensationGainDecibels (0.0f);
        prepareStage (stage);

        const auto latency = stage.getOversamplerLatency (index);
        const auto expectedDelay = (int) std::round (juce::jmin (latency, (float) DistortionStage::maximumDryDelaySamples));

        juce::AudioBuffer<float> input (2, blockSize), buffer (2, blockSize);
        juce::Random random (3);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                input.setSample (channel, i, random.nextFloat() - 0.5f);
        buffer.makeCopyOf (input);
        processBlock (stage, buffer);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto expected = i >= expectedDelay ? input.getSample (channel, i - expectedDelay) : 0.0f;
                ASSERT_NEAR (buffer.getSample (channel, i), expected, 1.0e-5f)
                    << "oversampler " << index << " latency " << latency << " sample " << i;
            }
    }
}

TEST (DistortionStageProcessing, DrivenFullScaleSineStaysNearTheShaperBound)
{
    for (int index = 0; index < DistortionStage::numOversamplers; ++index)
    {
        DistortionStage stage;
        stage.setOversamplerIndex (index);
        stage.setDriveGainDecibels (30.0f);
        stage.setCompensationGainDecibels (0.0f);
        stage.setPreHighpassCutoff (20.0f);
        stage.setPostLowpassCutoff (20000.0f);
        stage.setMixProportion (1.0f);
        prepareStage (stage, 1);

        juce::AudioBuffer<float> buffer (1, blockSize);
        float peak = 0.0f;
        for (int block = 0; block < 40; ++block)
        {
            TestSupport::fillSine (buffer, 0, 220.0, sampleRate, 1.0f, block * blockSize);
            processBlock (stage, buffer);
            if (block >= 10)
                peak = juce::jmax (peak, buffer.getMagnitude (0, 0, blockSize));
        }

        // Saturated: the level sits at the shaper's 0.7, give or take the
        // ripple of the filters around it; unshaped it would be about 31.
        EXPECT_GT (peak, 0.6f) << "oversampler " << index;
        EXPECT_LT (peak, 0.85f) << "oversampler " << index;
    }
}

TEST (DistortionStageProcessing, SwitchingOversamplersAndShapersNeverAllocates)
{
    DistortionStage stage;
    stage.setDriveGainDecibels (12.0f);
    stage.setCompensationGainDecibels (-4.0f);
    stage.setPreHighpassCutoff (54.0f);
    stage.setPostLowpassCutoff (30000.0f); // above Nyquist: held below it
    stage.setMixProportion (0.6f);
    prepareStage (stage);

    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int block = 0; block < 24; ++block)
    {
        TestSupport::fillSine (buffer, 0, 110.0, sampleRate, 0.8f, block * blockSize);
        TestSupport::fillSine (buffer, 1, 165.0, sampleRate, 0.8f, block * blockSize);

        AllocationCounter::Scope scope;
        stage.setOversamplerIndex (block % DistortionStage::numOversamplers);
        stage.setShaperType (block % 3);
        stage.setMixProportion ((float) (block % 5) / 4.0f);
        processBlock (stage, buffer);
        ASSERT_EQ (scope.allocations(), 0u) << "block " << block;
        ASSERT_TRUE (TestSupport::allFinite (buffer));
    }
}

namespace
{
double aliasingDecibels (const float* samples, double toneHz)
{
    return TestSupport::inBandAliasingDecibels (samples, 16, sampleRate, toneHz);
}
} // namespace

TEST (DistortionStageAliasing, FoldedHarmonicsOfADrivenToneStayFarDown)
{
    // The two owners' settings: the Assault drive (10 dB boost and 12 dB of
    // drive, 2x) and The Howler as its "The Howling" preset drives it (24 dB
    // in, 3 dB on the upper band, 18 dB of drive, 4x), with a 5003 Hz tone,
    // the worst of the tones from 1 to 5 kHz. The networks of the amp and the
    // Faux-tin aim at -40 dB there; these stages must not be what is heard.
    struct Case { const char* name; int oversampler; float driveDb, lowpassHz, levelDb; };
    const Case cases[] = {
        { "Assault", DistortionStage::twoTimes, 22.0f, 6295.0f, -6.0f },
        { "Howler", DistortionStage::fourTimes, 45.0f, 5200.0f, -12.0f },
        { "Howler", DistortionStage::fourTimes, 45.0f, 5200.0f, -6.0f },
    };
    constexpr double toneHz = 5003.0;
    constexpr double limitDb = -45.0;

    for (const auto& c : cases)
    {
        DistortionStage stage;
        stage.setOversamplerIndex (c.oversampler);
        stage.setDriveGainDecibels (c.driveDb);
        stage.setCompensationGainDecibels (0.0f);
        stage.setPreHighpassCutoff (54.0f);
        stage.setPostLowpassCutoff (c.lowpassHz);
        stage.setMixProportion (1.0f);
        prepareStage (stage, 1);

        const int settle = (int) sampleRate / 2;
        juce::AudioBuffer<float> buffer (1, settle + (1 << 16));
        TestSupport::fillSine (buffer, 0, toneHz, sampleRate, juce::Decibels::decibelsToGain (c.levelDb));
        TestSupport::processInBlocks (stage, buffer, blockSize);

        const auto aliasing = aliasingDecibels (buffer.getReadPointer (0, settle), toneHz);
        RecordProperty (std::string (c.name) + "_" + std::to_string ((int) c.levelDb) + "dB", std::to_string (aliasing));
        EXPECT_LT (aliasing, limitDb) << c.name << " at " << c.levelDb << " dBFS";
    }
}

TEST (DistortionStageAliasing, DrivenLadderFoldsLittleBack)
{
    // The Howler's ladder as "The Howling" sets it (24 dB low-pass at 4.2 kHz,
    // resonance 15 %, drive 6 dB), fed what the distortion passes it there: the
    // bounded wet signal, and with the dry share of a hot input on top.
    constexpr double toneHz = 5003.0;
    constexpr double limitDb = -45.0;
    for (const auto amplitude : { 0.35f, 2.5f })
    {
        OversampledLadder ladder;
        ladder.setMode (juce::dsp::LadderFilterMode::LPF24);
        ladder.setCutoffFrequencyHz (4200.0f);
        ladder.setResonance (0.15f);
        ladder.setDrive (2.0f);
        ladder.prepare ({ sampleRate, (juce::uint32) blockSize, 1 });
        ladder.reset();

        const int settle = (int) sampleRate / 2;
        juce::AudioBuffer<float> buffer (1, settle + (1 << 16));
        TestSupport::fillSine (buffer, 0, toneHz, sampleRate, amplitude);
        TestSupport::processInBlocks (ladder, buffer, blockSize);

        const auto aliasing = aliasingDecibels (buffer.getReadPointer (0, settle), toneHz);
        RecordProperty ("ladder_" + std::to_string (amplitude), std::to_string (aliasing));
        EXPECT_LT (aliasing, limitDb) << "amplitude " << amplitude;
    }
}
