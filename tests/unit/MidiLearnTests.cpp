// MIDI learn: a controller moves the control it was taught, at its sample in
// the block, on the audio thread, without a message loop and without
// allocating; the assignments live with the session.
#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/TestSupport.h"

namespace
{
constexpr double sampleRateHz = 48000.0;
constexpr int blockSamples = 256;
using Mode = MidiLearnMap::Mode;

std::unique_ptr<MainAudioProcessor> makeProcessor()
{
    auto processor = TestSupport::makePreparedProcessor (1, 2, sampleRateHz, blockSamples);
    // The user's own default assignments must not steer the test.
    processor->getMidiLearn().clear();
    processor->setProgramChangeMap ({});
    return processor;
}

int targetOf (MainProcessor& processor, const juce::String& id)
{
    const auto target = processor.getMidiLearn().findTarget (id);
    EXPECT_GE (target, 0) << id;
    return target;
}

float valueOf (MainProcessor& processor, const juce::String& id)
{
    return processor.getValueTreeState().getParameter (id)->getValue();
}

void assign (MainProcessor& processor, const juce::String& id, int channel, int controller, Mode mode,
             float minimum = 0.0f, float maximum = 1.0f)
{
    ASSERT_TRUE (processor.getMidiLearn().assign ({ channel, controller, targetOf (processor, id), mode, minimum, maximum }));
}

void playController (MainProcessor& processor, int channel, int controller, int value, int samplePosition = 0)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (channel, controller, value), samplePosition);
    juce::AudioBuffer<float> buffer (2, blockSamples);
    buffer.clear();
    processor.processBlock (buffer, midi);
}
} // namespace

TEST (MidiLearn, AControllerMovesItsKnobFromItsSampleInTheBlock)
{
    // Two processors play the same; one gets the amp's master turned up by a
    // controller half-way through a block. Up to that sample the blocks are
    // identical, after it they differ.
    auto moved = makeProcessor();
    auto steady = makeProcessor();
    assign (*moved, "master", 1, 7, Mode::range);
    juce::AudioBuffer<float> a (2, blockSamples), b (2, blockSamples);
    constexpr int changeAt = 100;
    constexpr int changeBlock = 10;
    bool differedAfter = false;
    for (int block = 0; block <= changeBlock + 2; ++block)
    {
        for (auto* buffer : { &a, &b })
            for (int channel = 0; channel < 2; ++channel)
                TestSupport::fillSine (*buffer, channel, 110.0, sampleRateHz, 0.3f, block * blockSamples);
        juce::MidiBuffer midi, none;
        if (block == changeBlock)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), changeAt);
        moved->processBlock (a, midi);
        steady->processBlock (b, none);
        for (int i = 0; i < blockSamples; ++i)
        {
            if (block < changeBlock || (block == changeBlock && i < changeAt))
                ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << "block " << block << " sample " << i;
            else if (a.getSample (0, i) != b.getSample (0, i))
                differedAfter = true;
        }
    }
    EXPECT_TRUE (differedAfter);
    EXPECT_EQ (valueOf (*moved, "master"), 1.0f);
}

TEST (MidiLearn, ControllersMoveKnobsAcrossTheirRangeOrANarrowedOne)
{
    auto processor = makeProcessor();
    assign (*processor, "master", MidiLearnMap::omniChannel, 7, Mode::range);
    assign (*processor, "inputGainUi", 2, 8, Mode::range, 0.25f, 0.75f);
    struct Case
    {
        const char* id;
        int channel, controller, value;
        float expected;
    };
    const Case cases[] = {
        { "master", 1, 7, 0, 0.0f },
        { "master", 16, 7, 127, 1.0f },      // omni: any channel
        { "master", 5, 7, 64, 64.0f / 127.0f },
        { "inputGainUi", 2, 8, 0, 0.25f },
        { "inputGainUi", 2, 8, 127, 0.75f },
        { "inputGainUi", 2, 8, 64, 0.25f + 0.5f * 64.0f / 127.0f },
        { "inputGainUi", 3, 8, 0, 0.25f + 0.5f * 64.0f / 127.0f }, // another channel: unchanged
    };
    for (const auto& test : cases)
    {
        playController (*processor, test.channel, test.controller, test.value, 17);
        // A narrowed range's ends are kept to 1/65535.
        EXPECT_NEAR (valueOf (*processor, test.id), test.expected, 2.0e-5f)
            << test.id << " " << test.channel << "/" << test.controller << "=" << test.value;
    }
}

TEST (MidiLearn, SwitchesFollowTheValueOrFlipOnEachPress)
{
    // The main switch, a pedal's switch and the tuner's mute can all be taught.
    struct Case
    {
        const char* id;
        Mode mode;
        std::vector<int> values;
        std::vector<bool> expected; // the switch after each value
    };
    const Case cases[] = {
        { "pluginEnabled", Mode::switchAtThreshold, { 0, 63, 64, 127, 10, 100 }, { false, false, true, true, false, true } },
        { "pluginEnabledTS808", Mode::switchEachPress, { 127, 0, 127, 127, 90, 0, 64 }, { true, true, false, false, false, false, true } },
        { "pluginEnabledHowler", Mode::switchEachPress, { 0, 63, 64, 63, 65 }, { false, false, true, true, false } },
        { MainProcessor::tunerMuteTargetId, Mode::switchAtThreshold, { 127, 0 }, { true, false } },
        { MainProcessor::tunerMuteTargetId, Mode::switchEachPress, { 127, 0, 127 }, { true, true, false } },
    };
    for (const auto& test : cases)
    {
        auto processor = makeProcessor();
        const juce::String id (test.id);
        const auto isTuner = id == MainProcessor::tunerMuteTargetId;
        const auto isOn = [&] { return isTuner ? processor->getTuner().isMuted() : valueOf (*processor, id) >= 0.5f; };
        if (! isTuner)
            TestSupport::setParameter (*processor, id, 0.0f);
        ASSERT_FALSE (isOn());
        ASSERT_TRUE (processor->getMidiLearn().assign ({ 4, 80, targetOf (*processor, id), test.mode, 0.0f, 1.0f }));
        for (size_t i = 0; i < test.values.size(); ++i)
        {
            playController (*processor, 4, 80, test.values[i]);
            EXPECT_EQ (isOn(), test.expected[i]) << id << " step " << i << " value " << test.values[i];
        }
    }
}

TEST (MidiLearn, LearnAssignsTheNextControllerAndForgetRemovesIt)
{
    auto processor = makeProcessor();
    auto& learn = processor->getMidiLearn();
    const auto master = targetOf (*processor, "master");
    const auto mute = processor->getTunerMuteMidiLearnTarget();
    EXPECT_EQ (learn.findTarget (MainProcessor::tunerMuteTargetId), mute);

    // Armed, nothing assigned yet; a note is no controller.
    learn.arm (master);
    EXPECT_FALSE (learn.findAssignment (master).has_value());
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        juce::AudioBuffer<float> buffer (2, blockSamples);
        processor->processBlock (buffer, midi);
    }
    EXPECT_EQ (learn.getArmedTarget(), master);

    // The next controller is taken, and moves the knob at once.
    playController (*processor, 3, 20, 127);
    EXPECT_EQ (learn.getArmedTarget(), -1);
    const auto learned = learn.findAssignment (master);
    ASSERT_TRUE (learned.has_value());
    EXPECT_EQ (learned->channel, 3);
    EXPECT_EQ (learned->controller, 20);
    EXPECT_EQ (learned->mode, Mode::range);
    EXPECT_EQ (valueOf (*processor, "master"), 1.0f);
    playController (*processor, 3, 20, 0);
    EXPECT_EQ (valueOf (*processor, "master"), 0.0f);

    // Learning again moves the knob to the new controller; a switch learns
    // as "on from 64"; the controller taught to another target leaves the
    // first.
    learn.arm (master);
    playController (*processor, 3, 21, 0);
    learn.arm (mute);
    playController (*processor, 3, 21, 0);
    EXPECT_EQ (learn.findAssignment (mute)->mode, Mode::switchAtThreshold);
    EXPECT_FALSE (learn.findAssignment (master).has_value());
    EXPECT_EQ (learn.getAssignments().size(), 1u);

    learn.forget (mute);
    EXPECT_TRUE (learn.getAssignments().empty());
    EXPECT_FALSE (learn.isActive());
    playController (*processor, 3, 21, 127);
    EXPECT_FALSE (processor->getTuner().isMuted());
}

TEST (MidiLearn, ListenersHearOfAMovedValueOnlyWhenItIsPublished)
{
    // The audio thread sets the value and tells no listener (the host's
    // wrapper and the editor's attachments lock or post); the publish does.
    struct Heard : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float value) override { values.push_back (value); }
        void parameterGestureChanged (int, bool) override {}
        std::vector<float> values;
    } heard;
    auto processor = makeProcessor();
    assign (*processor, "master", 1, 7, Mode::range);
    auto* master = processor->getValueTreeState().getParameter ("master");
    master->addListener (&heard);
    playController (*processor, 1, 7, 0);
    EXPECT_TRUE (heard.values.empty());
    processor->publishMidiControlledValues();
    EXPECT_EQ (heard.values, std::vector<float> { 0.0f });
    processor->publishMidiControlledValues();
    EXPECT_EQ (heard.values.size(), 1u);
    master->removeListener (&heard);
}

TEST (MidiLearn, TheAssignmentsLiveWithTheSessionNotWithTheFullState)
{
    auto processor = makeProcessor();
    assign (*processor, "master", 1, 7, Mode::range, 0.1f, 0.9f);
    assign (*processor, "pluginEnabledTS808", MidiLearnMap::omniChannel, 64, Mode::switchEachPress);
    ASSERT_TRUE (processor->getMidiLearn().assign ({ 16, 0, processor->getTunerMuteMidiLearnTarget(), Mode::switchAtThreshold, 0.0f, 1.0f }));
    const auto stored = processor->getMidiLearn().getAssignments();

    juce::MemoryBlock session;
    processor->getStateInformation (session);
    auto reopened = makeProcessor();
    reopened->setStateInformation (session.getData(), (int) session.getSize());
    EXPECT_EQ (reopened->getMidiLearn().getAssignments(), stored);
    // The element is not left in the parameter state, so undo and A/B never
    // carry it.
    EXPECT_EQ (reopened->captureFullState()->getChildByName (MidiLearnMap::elementTag), nullptr);
    reopened->restoreFullState (*processor->captureFullState());
    EXPECT_EQ (reopened->getMidiLearn().getAssignments(), stored);

    // A session from an older build, without the element: no assignments.
    auto document = processor->captureFullState();
    ASSERT_EQ (document->getChildByName (MidiLearnMap::elementTag), nullptr);
    juce::MemoryBlock older;
    juce::AudioProcessor::copyXmlToBinary (*document, older);
    reopened->setStateInformation (older.getData(), (int) older.getSize());
    EXPECT_TRUE (reopened->getMidiLearn().getAssignments().empty());

    // The default for new instances, in its own file; damaged entries are skipped.
    const auto file = juce::File::createTempFile (".xml");
    ASSERT_TRUE (processor->getMidiLearn().writeTo (file));
    ASSERT_TRUE (reopened->getMidiLearn().readFrom (file));
    EXPECT_EQ (reopened->getMidiLearn().getAssignments(), stored);
    auto damaged = processor->getMidiLearn().toXml();
    for (const auto* attribute : { "target", "channel", "controller", "mode", "minimum" })
    {
        auto* child = damaged->createNewChildElement (MidiLearnMap::assignmentTag);
        child->setAttribute ("target", "master");
        child->setAttribute ("channel", 2);
        child->setAttribute ("controller", 9);
        child->setAttribute ("mode", "range");
        child->setAttribute (attribute, juce::String (attribute) == "minimum" ? "7" : "999");
    }
    reopened->getMidiLearn().replaceFromXml (damaged.get());
    EXPECT_EQ (reopened->getMidiLearn().getAssignments(), stored);
    EXPECT_FALSE (reopened->getMidiLearn().readFrom (file.getSiblingFile ("missing-midi-learn.xml")));
    file.deleteFile();
}

TEST (MidiLearn, AFloodOfControllersAndMalformedEventsNeverAllocates)
{
    auto processor = makeProcessor();
    assign (*processor, "master", 1, 7, Mode::range);
    assign (*processor, "pluginEnabledTS808", 1, 64, Mode::switchEachPress);
    // Learning while the flood arrives: its first complete controller is taken.
    processor->getMidiLearn().arm (targetOf (*processor, "inputGainUi"));

    // Ten thousand events in one block: SysEx, running status (data bytes
    // with no status), controllers cut short or with a status byte where the
    // value goes, assigned controllers on every sample and beyond the block.
    juce::MidiBuffer flood;
    std::vector<juce::uint8> sysEx (300, 0x11);
    sysEx.front() = 0xf0;
    sysEx.back() = 0xf7;
    for (int i = 0; i < 10000; ++i)
    {
        const auto at = i % (blockSamples + 20) - 10;
        switch (i % 7)
        {
            case 0: flood.addEvent (sysEx.data(), (int) sysEx.size(), at); break;
            case 1: { const juce::uint8 bytes[] = { 7, 100 }; flood.addEvent (bytes, 2, at); break; }
            case 2: { const juce::uint8 bytes[] = { 0xb0, 7 }; flood.addEvent (bytes, 2, at); break; }
            case 3: { const juce::uint8 bytes[] = { 0xb0, 7, 0x90 }; flood.addEvent (bytes, 3, at); break; }
            case 4: { const juce::uint8 bytes[] = { 0xb0, 0x87, 10 }; flood.addEvent (bytes, 3, at); break; }
            case 5: flood.addEvent (juce::MidiMessage::controllerEvent (1, 64, (i / 7) % 2 == 0 ? 127 : 0), at); break;
            default: flood.addEvent (juce::MidiMessage::controllerEvent (1 + (i / 7) % 16, 7, (i / 7) % 128), at); break;
        }
    }
    // The earliest event is a controller the armed knob learns; the latest
    // (beyond the block) leaves the master where it says.
    flood.addEvent (juce::MidiMessage::controllerEvent (2, 99, 5), -100);
    flood.addEvent (juce::MidiMessage::controllerEvent (1, 7, 33), blockSamples + 100);
    juce::AudioBuffer<float> buffer (2, blockSamples);
    for (int channel = 0; channel < 2; ++channel)
        TestSupport::fillSine (buffer, channel, 110.0, sampleRateHz, 0.3f, 0);
    {
        AllocationCounter::Scope scope;
        processor->processBlock (buffer, flood);
        ASSERT_EQ (scope.allocations(), 0u);
    }
    EXPECT_NEAR (valueOf (*processor, "master"), 33.0f / 127.0f, 1.0e-6f);
    const auto learned = processor->getMidiLearn().findAssignment (targetOf (*processor, "inputGainUi"));
    ASSERT_TRUE (learned.has_value());
    EXPECT_EQ (learned->channel, 2);
    EXPECT_EQ (learned->controller, 99);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSamples; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i)));

    // The same while the host bypasses.
    {
        AllocationCounter::Scope scope;
        processor->processBlockBypassed (buffer, flood);
        ASSERT_EQ (scope.allocations(), 0u);
    }
}
