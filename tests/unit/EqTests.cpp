// The graphic EQ: nine cookbook peaking bands that are transparent at 0 dB,
// boost exactly where and how much they say, and change without glitches,
// allocations or instability.
#include "support/AllocationCounter.h"
#include "support/StageSupport.h"
#include "support/TestSupport.h"

#include "stages/eq/EqProcessor.h"

#include <complex>

namespace
{
class EqRig
{
public:
    explicit EqRig (double rate, int channelCount = 2, int blockSize = 512)
        : sampleRate (rate), channels (channelCount), maximumBlockSize (blockSize)
    {
        auto group = std::make_unique<juce::AudioProcessorParameterGroup> ("eq", "EQ", "|");
        EqProcessor::addParameters (*group, parameters);
        layout.add (std::move (group));
        eq.prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) channels });
        eq.update (parameters, { sampleRate });
    }

    void setBand (int band, float gainDb)
    {
        *parameters.bands()[(size_t) band] = gainDb;
        eq.update (parameters, { sampleRate });
    }

    void run (juce::AudioBuffer<float>& buffer) { TestSupport::processInBlocks (eq, buffer, maximumBlockSize); }

    // Steady-state gain in dB for a sine, measured after the filters settle.
    double gainAt (double frequency)
    {
        eq.reset();
        const auto settleSamples = (int) sampleRate;
        const auto measureSamples = (int) sampleRate / 2;
        juce::AudioBuffer<float> buffer (1, settleSamples + measureSamples);
        TestSupport::fillSine (buffer, 0, frequency, sampleRate, 0.25f);
        run (buffer);

        // Least-squares fit of a sine and cosine at the test frequency gives
        // the amplitude without windowing error.
        std::complex<double> sum (0.0, 0.0);
        for (int i = settleSamples; i < buffer.getNumSamples(); ++i)
            sum += (double) buffer.getSample (0, i) * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate);
        const auto amplitude = 2.0 * std::abs (sum) / measureSamples;
        return 20.0 * std::log10 (amplitude / 0.25);
    }

    const double sampleRate;
    const int channels;
    const int maximumBlockSize;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    EqParameters parameters;
    EqProcessor eq;
};

// The Audio EQ Cookbook peaking filter, evaluated in double precision.
double cookbookPeakDb (double sampleRate, double centre, double q, double gainDb, double frequency)
{
    const auto a = std::pow (10.0, gainDb / 40.0);
    const auto w0 = 2.0 * juce::MathConstants<double>::pi * centre / sampleRate;
    const auto alpha = std::sin (w0) / (2.0 * q);
    const double b[] = { 1.0 + alpha * a, -2.0 * std::cos (w0), 1.0 - alpha * a };
    const double den[] = { 1.0 + alpha / a, -2.0 * std::cos (w0), 1.0 - alpha / a };
    const auto z = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * frequency / sampleRate);
    const auto h = (b[0] + b[1] * z + b[2] * z * z) / (den[0] + den[1] * z + den[2] * z * z);
    return 20.0 * std::log10 (std::abs (h));
}
} // namespace

TEST (Eq, ParametersInOrderWithTheirTexts)
{
    auto processor = TestSupport::makePreparedProcessor (1, 1);
    const auto& all = processor->getParameters();
    ASSERT_GE (all.size(), 10);

    const char* ids[] = { "enabledEq", "bandOneEq", "bandTwoEq", "bandThreeEq", "bandFourEq",
                          "bandFiveEq", "bandSixEq", "bandSevenEq", "bandEightEq", "bandNineEq" };
    const char* names[] = { "EQ - Enabled", "60 Hz", "120 Hz", "250 Hz", "500 Hz", "1 kHz", "2 kHz", "4 kHz", "8 kHz", "16 kHz" };
    for (int i = 0; i < 10; ++i)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (all[all.size() - 10 + i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), ids[i]);
        EXPECT_EQ (parameter->getName (100), names[i]);
        EXPECT_EQ (parameter->getVersionHint(), 1);
        if (i > 0)
        {
            EXPECT_EQ (parameter->getNormalisableRange().start, -15.0f);
            EXPECT_EQ (parameter->getNormalisableRange().end, 15.0f);
            EXPECT_EQ (parameter->getDefaultValue(), parameter->convertTo0to1 (0.0f));
            EXPECT_EQ (parameter->getLabel(), "dB");
            EXPECT_EQ (parameter->getText (parameter->convertTo0to1 (3.5f), 10), "3.50");
        }
    }
    EXPECT_EQ (processor->getParameters()[all.size() - 10]->getDefaultValue(), 1.0f);
}

TEST (Eq, AllBandsAtZeroAreTransparent)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        EqRig rig (rate);
        juce::AudioBuffer<float> input (2, 4096);
        juce::Random random (1);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (channel, i, random.nextFloat() - 0.5f);

        juce::AudioBuffer<float> output (input);
        rig.run (output);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_NEAR (output.getSample (channel, i), input.getSample (channel, i), 1.0e-6f) << rate << " Hz, sample " << i;
    }
}

TEST (Eq, ABoostedBandHasTheCookbookResponse)
{
    struct Case { double rate; int band; float gainDb; };
    const Case cases[] = { { 44100.0, 0, 12.0f }, { 48000.0, 4, -9.0f }, { 48000.0, 6, 15.0f },
                           { 44100.0, 8, 15.0f }, { 96000.0, 2, -15.0f } };

    // Single-precision coefficients of a low band at a high rate sit a few
    // hundredths of a dB off the exact design.
    constexpr double singlePrecisionToleranceDb = 0.05;

    for (const auto& testCase : cases)
    {
        const auto& band = EqProcessor::bandLayout[(size_t) testCase.band];
        SCOPED_TRACE (juce::String (band.name) + " at " + juce::String (testCase.rate));
        EqRig rig (testCase.rate, 1);
        rig.setBand (testCase.band, testCase.gainDb);

        for (const auto ratio : { 1.0, 0.5, 1.5, 0.25 })
        {
            const auto frequency = band.centreFrequencyHz * ratio;
            const auto expected = cookbookPeakDb (testCase.rate, band.centreFrequencyHz, band.q, testCase.gainDb, frequency);
            EXPECT_NEAR (rig.gainAt (frequency), expected, singlePrecisionToleranceDb) << frequency << " Hz";
        }
        EXPECT_NEAR (rig.gainAt (band.centreFrequencyHz), testCase.gainDb, singlePrecisionToleranceDb);
    }
}

TEST (Eq, ParameterUpdatesNeitherResetNorAllocate)
{
    EqRig reference (48000.0, 1), updated (48000.0, 1);
    reference.setBand (2, 6.0f);
    updated.setBand (2, 6.0f);

    juce::AudioBuffer<float> a (1, 2048), b (1, 2048);
    TestSupport::fillSine (a, 0, 250.0, 48000.0, 0.5f);
    TestSupport::fillSine (b, 0, 250.0, 48000.0, 0.5f);
    reference.run (a);
    updated.run (b);

    // An update with the same values changes nothing audible: the filters
    // keep their state and their coefficients.
    {
        AllocationCounter::Scope scope;
        for (int round = 0; round < 50; ++round)
        {
            *updated.parameters.bandSevenEq = (float) (round % 30) - 15.0f;
            updated.eq.update (updated.parameters, { 48000.0 });
        }
        *updated.parameters.bandSevenEq = 0.0f;
        updated.eq.update (updated.parameters, { 48000.0 });
        EXPECT_EQ (scope.allocations(), 0u);
    }

    TestSupport::fillSine (a, 0, 250.0, 48000.0, 0.5f, 2048);
    TestSupport::fillSine (b, 0, 250.0, 48000.0, 0.5f, 2048);
    reference.run (a);
    updated.run (b);
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << i;
}

TEST (Eq, StaysStableWhereTheTopBandsPassNyquist)
{
    for (const auto rate : { 22050.0, 32000.0 })
    {
        EqRig rig (rate, 1);
        for (int band = 0; band < EqProcessor::numBands; ++band)
            rig.setBand (band, band % 2 == 0 ? 15.0f : -15.0f);

        juce::AudioBuffer<float> buffer (1, (int) rate * 2);
        juce::Random random (2);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, random.nextFloat() - 0.5f);
        rig.run (buffer);

        EXPECT_TRUE (TestSupport::allFinite (buffer)) << rate;
        EXPECT_LT (buffer.getMagnitude (0, buffer.getNumSamples() / 2, buffer.getNumSamples() / 2), 50.0f) << rate;
    }
}
