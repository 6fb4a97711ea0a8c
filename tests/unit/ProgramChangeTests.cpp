// MIDI program changes and the host's program list select presets on the
// audio thread, from the prepared table, with no message loop running.
#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/TestSupport.h"

namespace
{
constexpr double sampleRateHz = 48000.0;
constexpr int blockSamples = 256;

std::unique_ptr<MainAudioProcessor> makeListeningProcessor (const ProgramChangeMap& map = {})
{
    auto processor = TestSupport::makePreparedProcessor (1, 2, sampleRateHz, blockSamples);
    // The user's own settings file must not steer the test.
    processor->setProgramChangeMap (map);
    return processor;
}

void playBlock (MainProcessor& processor, juce::MidiBuffer& midi)
{
    juce::AudioBuffer<float> buffer (2, blockSamples);
    buffer.clear();
    processor.processBlock (buffer, midi);
}

void playProgramChange (MainProcessor& processor, int channel, int program, int samplePosition)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::programChange (channel, program), samplePosition);
    playBlock (processor, midi);
}

// Every parameter holds the value a normal load of the preset gives it.
void expectParametersOfLoadedPreset (MainProcessor& processor, MainProcessor& loaded, const juce::String& preset)
{
    const auto& played = processor.getParameters();
    const auto& reference = loaded.getParameters();
    ASSERT_EQ (played.size(), reference.size());
    for (int i = 0; i < played.size(); ++i)
        EXPECT_EQ (played[i]->getValue(), reference[i]->getValue())
            << preset << ": " << played[i]->getName (64);
}
} // namespace

TEST (ProgramChange, TheProgramsAreThePresetMenuInItsOrder)
{
    auto processor = makeListeningProcessor();
    const auto menu = processor->getPresetManager().getAllPresets();
    ASSERT_EQ (processor->getNumPrograms(), menu.size());
    for (int i = 0; i < menu.size(); ++i)
        EXPECT_EQ (processor->getProgramName (i), menu[i]);
}

TEST (ProgramChange, EachPresetSelectedInABlockPlaysFromTheNextAsALoadWouldSetIt)
{
    // One after another, so a preset that leaves a parameter out meets the
    // value the one before left, in both processors alike.
    auto processor = makeListeningProcessor();
    auto loaded = makeListeningProcessor();
    const auto menu = processor->getPresetManager().getAllPresets();
    for (int program = 0; program < juce::jmin (menu.size(), ProgramChangeMap::numPrograms); ++program)
    {
        if (menu[program] == Service::PresetManager::comingSoonEntry)
            continue;
        playProgramChange (*processor, 1 + program % 16, program, (program * 37) % blockSamples);
        ASSERT_TRUE (loaded->getPresetManager().loadPreset (menu[program]));
        expectParametersOfLoadedPreset (*processor, *loaded, menu[program]);
        EXPECT_EQ (processor->getCurrentProgram(), program);

        // The message thread hears of it later: the preset's name, and the
        // stored state holds the preset's values.
        processor->publishAppliedProgram();
        EXPECT_EQ (processor->getPresetManager().currentPreset.toString(), menu[program]);
    }
}

TEST (ProgramChange, TheHostsProgramPlaysFromTheNextBlock)
{
    auto processor = makeListeningProcessor();
    auto loaded = makeListeningProcessor();
    const auto menu = processor->getPresetManager().getAllPresets();
    const auto program = menu.indexOf ("Chewy Rhythm");
    ASSERT_GE (program, 0);

    processor->setCurrentProgram (program);
    EXPECT_EQ (processor->getCurrentProgram(), program);
    juce::MidiBuffer none;
    playBlock (*processor, none);
    ASSERT_TRUE (loaded->getPresetManager().loadPreset (menu[program]));
    expectParametersOfLoadedPreset (*processor, *loaded, menu[program]);

    // Out of range: nothing changes.
    processor->setCurrentProgram (-1);
    processor->setCurrentProgram (menu.size());
    playBlock (*processor, none);
    EXPECT_EQ (processor->getCurrentProgram(), program);
}

TEST (ProgramChange, TheMapChoosesThePresetAndTheChannel)
{
    ProgramChangeMap map;
    map.channel = 5;
    map.presetNames[0] = "Royalty";
    map.presetNames[1] = "No such preset";
    auto processor = makeListeningProcessor (map);
    auto loaded = makeListeningProcessor();
    const auto menu = processor->getPresetManager().getAllPresets();

    struct Case
    {
        int channel, program;
        const char* expectedPreset; // nullptr: nothing changes
    };
    const Case cases[] = {
        { 5, 0, "Royalty" },
        { 1, 2, nullptr },          // another channel
        { 5, 1, nullptr },          // a name not in the list
        { 5, 2, "Black Metal" },    // no entry: the list's order
        { 16, 0, nullptr },
        { 5, 127, nullptr },        // beyond the list
    };
    for (const auto& test : cases)
    {
        const auto before = processor->getCurrentProgram();
        playProgramChange (*processor, test.channel, test.program, 10);
        if (test.expectedPreset == nullptr)
        {
            EXPECT_EQ (processor->getCurrentProgram(), before) << test.channel << "/" << test.program;
            continue;
        }
        EXPECT_EQ (processor->getCurrentProgram(), menu.indexOf (test.expectedPreset));
        ASSERT_TRUE (loaded->getPresetManager().loadPreset (test.expectedPreset));
        expectParametersOfLoadedPreset (*processor, *loaded, test.expectedPreset);
    }
}

TEST (ProgramChange, TheSoundChangesAtTheProgramChangesSample)
{
    // Two processors play the same; one gets a program change half-way
    // through a block. Up to that sample the blocks are identical.
    auto changed = makeListeningProcessor();
    auto steady = makeListeningProcessor();
    juce::AudioBuffer<float> a (2, blockSamples), b (2, blockSamples);
    constexpr int changeAt = 100;
    bool differedAfter = false;
    for (int block = 0; block < 40; ++block)
    {
        for (auto* buffer : { &a, &b })
            for (int channel = 0; channel < 2; ++channel)
                TestSupport::fillSine (*buffer, channel, 110.0, sampleRateHz, 0.3f, block * blockSamples);
        juce::MidiBuffer midi, none;
        if (block == 30)
            midi.addEvent (juce::MidiMessage::programChange (1, 4), changeAt);
        changed->processBlock (a, midi);
        steady->processBlock (b, none);
        for (int i = 0; i < blockSamples; ++i)
        {
            if (block < 30 || (block == 30 && i < changeAt))
                ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << "block " << block << " sample " << i;
            else if (a.getSample (0, i) != b.getSample (0, i))
                differedAfter = true;
        }
    }
    EXPECT_TRUE (differedAfter);
}

TEST (ProgramChange, ProgramChangesAndAFloodOfMalformedEventsNeverAllocate)
{
    // Listening on channel 1 only: the flood's program changes on channel 2
    // select nothing.
    ProgramChangeMap channelOne;
    channelOne.channel = 1;
    auto processor = makeListeningProcessor (channelOne);
    auto loaded = makeListeningProcessor();
    juce::AudioBuffer<float> buffer (2, blockSamples);

    // Every preset through MIDI, one a block; the reference loads them in the
    // same order (what a load leaves depends on what was there).
    const auto menu = processor->getPresetManager().getAllPresets();
    for (int program = 0; program < 32; ++program)
    {
        if (menu[program] != Service::PresetManager::comingSoonEntry)
            loaded->getPresetManager().loadPreset (menu[program]);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::programChange (1, program), program % blockSamples);
        buffer.clear();
        AllocationCounter::Scope scope;
        processor->processBlock (buffer, midi);
        ASSERT_EQ (scope.allocations(), 0u) << "program " << program;
    }

    // Ten thousand events in one block: SysEx, program changes without a
    // data byte or with a status byte where the number goes, notes and
    // controllers, events beyond the block, and one good change at the end.
    juce::MidiBuffer flood;
    std::vector<juce::uint8> sysEx (300, 0x11);
    sysEx.front() = 0xf0;
    sysEx.back() = 0xf7;
    for (int i = 0; i < 10000; ++i)
    {
        const auto at = i % (blockSamples + 20) - 10;
        switch (i % 6)
        {
            case 0: flood.addEvent (sysEx.data(), (int) sysEx.size(), at); break;
            case 1: { const juce::uint8 bytes[] = { 0xc3 }; flood.addEvent (bytes, 1, at); break; }
            case 2: { const juce::uint8 bytes[] = { 0xc0, 0x90 }; flood.addEvent (bytes, 2, at); break; }
            case 3: flood.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), at); break;
            case 4: flood.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), at); break;
            default: flood.addEvent (juce::MidiMessage::programChange (2, (i / 6) % 32), at); break;
        }
    }
    flood.addEvent (juce::MidiMessage::programChange (1, 11), blockSamples - 1);
    buffer.clear();
    {
        AllocationCounter::Scope scope;
        processor->processBlock (buffer, flood);
        ASSERT_EQ (scope.allocations(), 0u);
    }
    EXPECT_EQ (processor->getCurrentProgram(), 11);
    ASSERT_TRUE (loaded->getPresetManager().loadPreset (menu[11]));
    expectParametersOfLoadedPreset (*processor, *loaded, menu[11]);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSamples; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i)));
}

TEST (ProgramChange, TheMapSurvivesItsSettingsFile)
{
    const auto file = juce::File::createTempFile (".settings");
    ProgramChangeMap map;
    map.channel = 9;
    map.presetNames[3] = "Whoa";
    map.write (file);
    const auto read = ProgramChangeMap::read (file);
    EXPECT_EQ (read.channel, 9);
    EXPECT_EQ (read.presetNames[3], "Whoa");
    EXPECT_TRUE (read.presetNames[4].isEmpty());

    // A missing file and a channel out of range read as omni.
    EXPECT_EQ (ProgramChangeMap::read (file.getSiblingFile ("missing.settings")).channel, ProgramChangeMap::omniChannel);
    map.channel = 40;
    map.write (file);
    EXPECT_EQ (ProgramChangeMap::read (file).channel, ProgramChangeMap::omniChannel);
    file.deleteFile();
}

TEST (ProgramChange, APresetsExternalResponseReachesTheCabinetWithoutTheMessageLoop)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("vantor-program-change-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    ASSERT_TRUE (folder.createDirectory());
    const auto response = folder.getChildFile ("Foot Cab.wav");
    {
        juce::AudioBuffer<float> impulse (1, 512);
        impulse.clear();
        impulse.setSample (0, 0, 0.5f);
        impulse.setSample (0, 10, 0.25f);
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::FileOutputStream (response), sampleRateHz, 1, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (impulse, 0, impulse.getNumSamples()));
    }
    juce::XmlElement document ("state");
    auto* master = document.createNewChildElement ("PARAM");
    master->setAttribute ("id", "master");
    master->setAttribute ("value", 3.0);
    document.createNewChildElement (Service::PresetManager::customIRsTag)
        ->setAttribute (Service::PresetManager::leftIRKey, response.getFullPathName());
    ASSERT_TRUE (document.writeTo (folder.getChildFile ("Foot Switch.preset")));

    auto processor = makeListeningProcessor();
    processor->getPresetManager().setPresetsDirectory (folder);
    processor->rebuildPrograms();
    const auto program = processor->getPresetManager().getAllPresets().indexOf ("Foot Switch");
    ASSERT_GE (program, 0);
    ASSERT_LT (program, ProgramChangeMap::numPrograms);

    juce::AudioBuffer<float> buffer (2, blockSamples);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::programChange (1, program), 0);
    {
        AllocationCounter::Scope scope;
        processor->processBlock (buffer, midi);
        ASSERT_EQ (scope.allocations(), 0u);
    }
    processor->getCabinet().waitUntilIdle();
    EXPECT_EQ (processor->getCabinet().getLeftExternalIR(), response.getFullPathName());
    folder.deleteRecursively();
}
