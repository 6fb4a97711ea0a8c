// The audio thread must never allocate: every block, with every parameter
// moving between blocks, is checked with a counting operator new.
#include "processor/TunerAnalyser.h"
#include "support/AllocationCounter.h"
#include "support/TestSupport.h"
#include "unit/GuiTestHelpers.h"

namespace
{
void moveEveryParameter (MainProcessor& processor, juce::Random& random)
{
    for (auto* parameter : processor.getParameters())
    {
        if (parameter == processor.getParameters()[0]) // keep the processor enabled
            continue;
        parameter->setValueNotifyingHost (random.nextFloat());
    }
    processor.markParametersChanged();
}

struct Layout { int inputs, outputs; double sampleRate; int blockSize; };
} // namespace

TEST (RealTimeSafety, ProcessBlockNeverAllocates)
{
    // Mono in, stereo out is the default: every parameter moving also
    // flips its cabinet between spread and summed paths.
    const Layout layouts[] = { { 1, 1, 44100.0, 512 }, { 2, 2, 48000.0, 256 }, { 1, 2, 96000.0, 1024 },
                               { 2, 2, 22050.0, 64 }, { 1, 2, 44100.0, 256 } };

    for (const auto& layout : layouts)
    {
        auto processor = TestSupport::makePreparedProcessor (layout.inputs, layout.outputs, layout.sampleRate, layout.blockSize);
        juce::AudioBuffer<float> buffer (juce::jmax (layout.inputs, layout.outputs), layout.blockSize);
        juce::MidiBuffer midi;
        juce::Random random (42);

        for (int block = 0; block < 40; ++block)
        {
            if (block % 2 == 0)
                moveEveryParameter (*processor, random);
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                TestSupport::fillSine (buffer, channel, 110.0 * (channel + 1), layout.sampleRate, 0.5f, block * layout.blockSize);

            // Oversized blocks are processed in pieces: that must not allocate either.
            const auto numSamples = block == 39 ? layout.blockSize : (block * 37) % layout.blockSize;
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), numSamples);

            AllocationCounter::Scope scope;
            processor->processBlock (view, midi);
            ASSERT_EQ (scope.allocations(), 0u) << "block " << block << " at " << layout.sampleRate << " Hz";
        }

        // A long block taken in pieces.
        juce::AudioBuffer<float> longBlock (buffer.getNumChannels(), layout.blockSize * 3 + 5);
        longBlock.clear();
        AllocationCounter::Scope scope;
        processor->processBlock (longBlock, midi);
        ASSERT_EQ (scope.allocations(), 0u);
    }
}

TEST (RealTimeSafety, CounterSeesAllocations)
{
    AllocationCounter::Scope scope;
    auto* vector = new std::vector<int> (100);
    delete vector;
    EXPECT_GE (scope.allocations(), 2u);
}

TEST (RealTimeSafety, ProcessBlockNeverAllocatesWithTheEditorOpen)
{
    auto processor = TestSupport::makePreparedProcessor (2, 2, 48000.0, 256);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    ASSERT_NE (editor, nullptr);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    juce::Random random (3);

    for (int block = 0; block < 300; ++block)
    {
        // Loud and silent blocks in turn keep the gate lamp flickering; the
        // editor's attachments hear every parameter move.
        buffer.clear();
        if (block % 2 == 0)
            for (int channel = 0; channel < 2; ++channel)
                TestSupport::fillSine (buffer, channel, 220.0, 48000.0, 0.5f, block * 256);
        if (block % 50 == 49)
            moveEveryParameter (*processor, random);

        {
            AllocationCounter::Scope scope;
            processor->processBlock (buffer, midi);
            ASSERT_EQ (scope.allocations(), 0u) << "block " << block;
        }

        // Let the editor's timers and pending updates run between blocks.
        if (block % 10 == 0)
            GuiTest::runPendingMessages();
    }
}

TEST (RealTimeSafety, TunerTapAndMuteNeverAllocate)
{
    auto processor = TestSupport::makePreparedProcessor (2, 2, 48000.0, 512);
    auto& tuner = processor->getTuner();
    TunerAnalyser analyser (tuner);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    // The mute switched on and off mid-ramp; the FIFO read now and then, and
    // left to overflow for a while (nobody reads when the editor is closed).
    for (int block = 0; block < 400; ++block)
    {
        for (int channel = 0; channel < 2; ++channel)
            TestSupport::fillSine (buffer, channel, 110.0, 48000.0, 0.5f, block * 512);
        if (block % 3 == 0)
            tuner.setMuted (! tuner.isMuted());
        if (block < 100 && block % 4 == 0)
            analyser.update();

        AllocationCounter::Scope scope;
        processor->processBlock (buffer, midi);
        ASSERT_EQ (scope.allocations(), 0u) << "block " << block;
    }
    EXPECT_EQ (tuner.getInput().getNumReady(), tuner.getInput().getCapacity());
}
