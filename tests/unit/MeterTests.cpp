#include "support/TestSupport.h"

using TestSupport::fillSine;
using TestSupport::makePreparedProcessor;
using TestSupport::settle;

TEST (Meters, ReadSilenceBeforePrepareAndAfter)
{
    MainAudioProcessor fresh;
    for (auto* meter : { &fresh.inputLeft, &fresh.inputRight, &fresh.outputLeft,
                         &fresh.outputRight, &fresh.inputPeak, &fresh.outputPeak })
        EXPECT_EQ (meter->getCurrentValue(), -100.0f);

    auto processor = makePreparedProcessor (2, 2);
    for (auto* meter : { &processor->inputLeft, &processor->inputRight, &processor->outputLeft,
                         &processor->outputRight, &processor->inputPeak, &processor->outputPeak })
        EXPECT_EQ (meter->getCurrentValue(), -100.0f);
}

TEST (Meters, FullScaleSineAndClick)
{
    auto processor = makePreparedProcessor (1, 1);
    settle (*processor, 1);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (1, 480);

    fillSine (buffer, 0, 1000.0, 48000.0, 1.0f);
    processor->processBlock (buffer, midi);
    EXPECT_NEAR (processor->inputLeft.getCurrentValue(), -3.0103f, 0.01f);
    EXPECT_NEAR (processor->inputPeak.getCurrentValue(), 0.0f, 0.01f);

    auto clickProcessor = makePreparedProcessor (1, 1);
    settle (*clickProcessor, 1);
    buffer.clear();
    buffer.setSample (0, 100, 0.5f);
    clickProcessor->processBlock (buffer, midi);
    EXPECT_NEAR (clickProcessor->inputPeak.getCurrentValue(), -6.0206f, 0.01f);
}

TEST (Meters, RiseAtOnceAndFallLinearlyToSilenceWithinHalfASecond)
{
    auto processor = makePreparedProcessor (1, 1);
    settle (*processor, 1, 480, 60);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (1, 480);

    fillSine (buffer, 0, 1000.0, 48000.0, 0.5f);
    processor->processBlock (buffer, midi);
    const auto loud = processor->inputLeft.getCurrentValue();
    EXPECT_NEAR (loud, -9.03f, 0.02f);

    std::vector<float> readings;
    for (int block = 0; block <= 50; ++block)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
        readings.push_back (processor->inputLeft.getCurrentValue());
    }

    // The first silent block starts the ramp; every later one repeats -100,
    // so it runs linearly over 24000 samples (50 blocks of 480).
    const auto stepPerBlock = (-100.0f - loud) / 50.0f;
    for (size_t i = 0; i < 50; ++i)
        EXPECT_NEAR (readings[i], loud + stepPerBlock * (float) i, 0.05f) << "block " << i;
    EXPECT_EQ (readings.back(), -100.0f);
}

TEST (Meters, RightChannelRules)
{
    juce::MidiBuffer midi;

    {
        auto mono = makePreparedProcessor (1, 1);
        juce::AudioBuffer<float> buffer (1, 256);
        fillSine (buffer, 0, 440.0, 48000.0, 0.5f);
        mono->processBlock (buffer, midi);
        EXPECT_EQ (mono->inputRight.getCurrentValue(), -100.0f);
        EXPECT_EQ (mono->outputRight.getCurrentValue(), -100.0f);
    }
    {
        // Mono in, stereo out: both right meters read channel 1, which
        // carries no input.
        auto monoToStereo = makePreparedProcessor (1, 2);
        settle (*monoToStereo, 2);
        juce::AudioBuffer<float> buffer (2, 256);
        fillSine (buffer, 0, 440.0, 48000.0, 0.5f);
        fillSine (buffer, 1, 440.0, 48000.0, 0.5f);
        monoToStereo->processBlock (buffer, midi);
        EXPECT_EQ (monoToStereo->inputRight.getCurrentValue(), -100.0f);
        EXPECT_GT (monoToStereo->inputLeft.getCurrentValue(), -10.0f);
    }
    {
        // A filled right input keeps its meter where it was.
        auto stereo = makePreparedProcessor (2, 2);
        TestSupport::setParameter (*stereo, "isInStereo", 0.0f);
        settle (*stereo, 2);
        juce::AudioBuffer<float> buffer (2, 256);
        // 375 Hz fills the 256-sample block with whole cycles.
        fillSine (buffer, 0, 375.0, 48000.0, 0.5f);
        fillSine (buffer, 1, 375.0, 48000.0, 0.25f);
        stereo->processBlock (buffer, midi);
        const auto rightReading = stereo->inputRight.getCurrentValue();
        EXPECT_NEAR (rightReading, -15.05f, 0.05f);

        fillSine (buffer, 0, 440.0, 48000.0, 0.5f);
        buffer.clear (1, 0, 256);
        stereo->processBlock (buffer, midi);
        EXPECT_EQ (stereo->inputRight.getCurrentValue(), rightReading);
    }
}

TEST (Meters, HoldStillWhileDisabled)
{
    auto processor = makePreparedProcessor (1, 1);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (1, 256);
    fillSine (buffer, 0, 440.0, 48000.0, 0.5f);
    processor->processBlock (buffer, midi);
    const auto before = processor->inputLeft.getCurrentValue();

    TestSupport::setParameter (*processor, "pluginEnabled", 0.0f);
    buffer.clear();
    for (int i = 0; i < 10; ++i)
        processor->processBlock (buffer, midi);
    EXPECT_EQ (processor->inputLeft.getCurrentValue(), before);
}

TEST (Meters, LevelFunctionsPairRmsWithTheSidesPeak)
{
    auto processor = makePreparedProcessor (2, 2);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 256);
    fillSine (buffer, 0, 440.0, 48000.0, 0.5f);
    fillSine (buffer, 1, 440.0, 48000.0, 0.1f);
    processor->processBlock (buffer, midi);

    const auto right = processor->getInputRightLevels();
    EXPECT_EQ (right.level, processor->inputRight.getCurrentValue());
    EXPECT_EQ (right.peak, processor->inputPeak.getCurrentValue());
    EXPECT_EQ (processor->getOutputLeftLevels().peak, processor->outputPeak.getCurrentValue());
}

TEST (Meters, CountBlocksThatGoOverFullScaleOnAnyChannel)
{
    auto processor = makePreparedProcessor (2, 2);
    settle (*processor, 2);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 256);
    const auto inputBefore = processor->getInputClipCount();

    // Exactly full scale is not a clip; over it on the right channel only is.
    buffer.clear();
    buffer.setSample (0, 10, 1.0f);
    processor->processBlock (buffer, midi);
    EXPECT_EQ (processor->getInputClipCount(), inputBefore);

    buffer.clear();
    buffer.setSample (1, 10, 1.5f);
    processor->processBlock (buffer, midi);
    EXPECT_EQ (processor->getInputClipCount(), inputBefore + 1);

    // The output side counts what leaves the output trim.
    const auto outputBefore = processor->getOutputClipCount();
    processor->getValueTreeState().getParameter ("outputGainUi")->setValueNotifyingHost (1.0f);
    buffer.clear();
    fillSine (buffer, 0, 220.0, 48000.0, 0.9f);
    fillSine (buffer, 1, 220.0, 48000.0, 0.9f);
    for (int block = 0; block < 20; ++block)
        processor->processBlock (buffer, midi);
    EXPECT_GT (processor->getOutputClipCount(), outputBefore);
}
