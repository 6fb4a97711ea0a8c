// Undo, redo and A/B compare as the player reaches them in the editor: the
// header's buttons and the keyboard.
#include "GuiTestHelpers.h"
#include "gui/MainEditor.h"
#include "stages/cabinet/IRCatalogue.h"
#include "support/TestSupport.h"

#include <thread>

namespace
{
struct UndoCompareFixture : ::testing::Test
{
    UndoCompareFixture()
    {
        processor->getPresetManager().setPresetsDirectory (presetFolder.folder);
        editor = std::make_unique<Gui::MainEditor> (*processor, std::make_unique<GuiTest::ScriptedFileDialogs>());
    }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor->getValueTreeState().getParameter (id); }
    float valueOf (const char* id) { return TestSupport::plainValue (parameter (id)); }
    float otherValue (const char* id) { return TestSupport::fartherEndOfRange (parameter (id)); }

    // A knob's drag as the attachments report it: one gesture, several values.
    void drag (const char* id, std::initializer_list<float> values)
    {
        auto& p = parameter (id);
        p.beginChangeGesture();
        for (const auto value : values)
            p.setValueNotifyingHost (p.convertTo0to1 (value));
        p.endChangeGesture();
    }

    void click (juce::Button& button)
    {
        button.triggerClick();
        GuiTest::runPendingMessages();
    }

    void choosePreset (const juce::String& name)
    {
        auto& menu = editor->getPresetPanel().getPresetMenu();
        menu.open();
        menu.choose (menu.getItemId (processor->getPresetManager().getAllPresets().indexOf (name)));
    }

    bool press (int key, juce::ModifierKeys mods) { return editor->keyPressed (juce::KeyPress (key, mods, 0)); }

    Gui::CompareAndUndoComponent& header() { return editor->getCompareAndUndo(); }
    Vantor::EditHistory& history() { return processor->getEditHistory(); }

    juce::File writeImpulseFile (const juce::String& name, float firstSample)
    {
        const auto file = presetFolder.folder.getChildFile (name);
        juce::AudioBuffer<float> response (1, 256);
        response.clear();
        response.setSample (0, 0, firstSample);
        response.setSample (0, 10, firstSample * 0.5f);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 24, {}, 0));
        EXPECT_NE (writer, nullptr);
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (response, 0, response.getNumSamples());
        return file;
    }

    // As the cabinet page does when the player picks a file: the side's menu
    // goes to the external entry and the file is loaded.
    void useExternalFile (bool leftSide, const juce::File& file)
    {
        drag (leftSide ? "leftImpulseResponseIndex" : "rightImpulseResponseIndex",
              { (float) IRCatalogue::externalPlaceholderChoice });
        auto& cabinet = processor->getCabinet();
        if (leftSide)
            cabinet.setLeftExternalIR (file.getFullPathName());
        else
            cabinet.setRightExternalIR (file.getFullPathName());
        ASSERT_TRUE (cabinet.waitUntilIdle());
        GuiTest::runPendingMessages();
    }

    TestSupport::TemporaryFolder presetFolder;
    std::unique_ptr<MainAudioProcessor> processor = TestSupport::makePreparedProcessor (2, 2);
    std::unique_ptr<Gui::MainEditor> editor;
};

constexpr auto command = juce::ModifierKeys::commandModifier;
const juce::ModifierKeys commandShift (juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier);
} // namespace

using UndoCompare = UndoCompareFixture;

TEST_F (UndoCompare, AGestureIsOneStepAndNothingElseIsRecorded)
{
    EXPECT_FALSE (header().getUndoButton().isEnabled());
    EXPECT_FALSE (header().getRedoButton().isEnabled());
    const auto start = valueOf ("master");
    const auto end = otherValue ("master");

    drag ("master", { (start + end) * 0.25f, (start + end) * 0.5f, end });
    GuiTest::runPendingMessages();
    EXPECT_TRUE (header().getUndoButton().isEnabled());

    // Host automation, and gestures from any other thread, are not the player's edits.
    parameter ("preamp").setValueNotifyingHost (0.9f);
    std::thread other ([this] { drag ("bass", { otherValue ("bass") }); });
    other.join();
    // A gesture that ends where it began changed nothing.
    drag ("treble", { otherValue ("treble"), valueOf ("treble") });

    click (header().getUndoButton());
    EXPECT_FLOAT_EQ (valueOf ("master"), start) << "the whole drag, at once";
    EXPECT_FLOAT_EQ (parameter ("preamp").getValue(), 0.9f) << "automation stays";
    EXPECT_FALSE (history().canUndo()) << "one step only";
    EXPECT_FALSE (header().getUndoButton().isEnabled());
    EXPECT_TRUE (header().getRedoButton().isEnabled());

    click (header().getRedoButton());
    EXPECT_FLOAT_EQ (valueOf ("master"), end);
    EXPECT_FALSE (history().canRedo());

    // A page button's right-click is a gesture too.
    const auto ampWasOn = valueOf ("ampEnabled") > 0.5f;
    editor->getPageButton (Gui::MainEditor::ampButton).mouseUp (GuiTest::rightClick (editor->getPageButton (Gui::MainEditor::ampButton)));
    ASSERT_NE (valueOf ("ampEnabled") > 0.5f, ampWasOn);
    click (header().getUndoButton());
    EXPECT_EQ (valueOf ("ampEnabled") > 0.5f, ampWasOn);
}

TEST_F (UndoCompare, KeysUndoAndRedoAndAPresetLoadIsOneStep)
{
    const auto startMaster = valueOf ("master");
    drag ("master", { otherValue ("master") });
    const auto editedMaster = valueOf ("master");

    choosePreset ("Death");
    ASSERT_EQ (processor->getPresetManager().currentPreset.toString(), "Death");
    const auto deathPreamp = valueOf ("preamp");

    EXPECT_TRUE (press ('z', command));
    EXPECT_EQ (processor->getPresetManager().currentPreset.toString(), "") << "the name comes back too";
    EXPECT_FLOAT_EQ (valueOf ("master"), editedMaster);
    EXPECT_EQ (editor->getPresetPanel().getPresetMenu().getShownText(), "No Preset Selected");

    EXPECT_TRUE (press ('z', command));
    EXPECT_FLOAT_EQ (valueOf ("master"), startMaster);
    EXPECT_FALSE (history().canUndo());

    EXPECT_TRUE (press ('z', commandShift));
    EXPECT_TRUE (press ('y', command));
    EXPECT_EQ (processor->getPresetManager().currentPreset.toString(), "Death");
    EXPECT_FLOAT_EQ (valueOf ("preamp"), deathPreamp);
    EXPECT_EQ (editor->getPresetPanel().getPresetMenu().getText(), "Death");
    EXPECT_FALSE (press ('x', command)) << "other keys are left to others";

    // Stepping is a load like any other; a failed load is no step.
    click (editor->getPresetPanel().getNextButton());
    ASSERT_EQ (processor->getPresetManager().currentPreset.toString(), "Fit For Chugs");
    EXPECT_TRUE (press ('z', command));
    EXPECT_EQ (processor->getPresetManager().currentPreset.toString(), "Death");
    EXPECT_TRUE (history().canRedo());
}

TEST_F (UndoCompare, SwitchingSlotsRestoresTheWholeStateAndCopyMakesBLikeA)
{
    auto& cabinet = processor->getCabinet();
    const auto fileA = writeImpulseFile ("A.wav", 0.8f);
    const auto fileB = writeImpulseFile ("B.wav", 0.4f);

    // A: a preset, an edit and one external file.
    choosePreset ("Death");
    drag ("master", { otherValue ("master") });
    useExternalFile (true, fileA);
    const auto stateA = processor->captureFullState();
    EXPECT_TRUE (header().getSlotButton (0).getToggleState());

    // B starts as a copy of what plays, then goes its own way.
    click (header().getSlotButton (1));
    EXPECT_TRUE (header().getSlotButton (1).getToggleState());
    EXPECT_FALSE (header().getSlotButton (0).getToggleState());
    EXPECT_TRUE (processor->captureFullState()->isEquivalentTo (stateA.get(), false));
    choosePreset ("Whoa");
    drag ("preamp", { otherValue ("preamp") });
    useExternalFile (true, fileB);
    useExternalFile (false, fileA);
    const auto stateB = processor->captureFullState();

    click (header().getSlotButton (0));
    EXPECT_TRUE (processor->captureFullState()->isEquivalentTo (stateA.get(), false));
    EXPECT_EQ (cabinet.getLeftExternalIR(), fileA.getFullPathName());
    EXPECT_EQ (cabinet.getRightExternalIR(), "") << "A had no file on the right";
    EXPECT_EQ (processor->getPresetManager().currentPreset.toString(), "Death");

    click (header().getSlotButton (1));
    EXPECT_TRUE (processor->captureFullState()->isEquivalentTo (stateB.get(), false));
    EXPECT_EQ (cabinet.getLeftExternalIR(), fileB.getFullPathName());

    // A switch is one step: undone, A plays and is lit again.
    click (header().getUndoButton());
    EXPECT_TRUE (header().getSlotButton (0).getToggleState());
    EXPECT_TRUE (processor->captureFullState()->isEquivalentTo (stateA.get(), false));
    click (header().getRedoButton());
    EXPECT_TRUE (header().getSlotButton (1).getToggleState());
    EXPECT_TRUE (processor->captureFullState()->isEquivalentTo (stateB.get(), false));

    // Copy A to B while B plays: B now sounds like A, and A is still A.
    click (header().getCopyButton());
    EXPECT_TRUE (processor->captureFullState()->isEquivalentTo (stateA.get(), false));
    click (header().getSlotButton (0));
    EXPECT_TRUE (processor->captureFullState()->isEquivalentTo (stateA.get(), false));

    // Copy while A plays: switching to B changes nothing.
    drag ("bass", { otherValue ("bass") });
    const auto editedA = processor->captureFullState();
    click (header().getCopyButton());
    click (header().getSlotButton (1));
    EXPECT_TRUE (processor->captureFullState()->isEquivalentTo (editedA.get(), false));
}

TEST_F (UndoCompare, NeitherSlotsNorHistoryEnterTheHostState)
{
    choosePreset ("Death");
    click (header().getSlotButton (1));
    drag ("master", { otherValue ("master") });
    const auto playing = processor->captureFullState();

    juce::MemoryBlock block;
    processor->getStateInformation (block);
    const auto stored = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (stored, nullptr);
    EXPECT_TRUE (stored->isEquivalentTo (playing.get(), false)) << "what plays, nothing more";

    // A processor restored from it has no history and plays A, unswitched.
    auto restored = TestSupport::makePreparedProcessor (2, 2);
    restored->setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FALSE (restored->getEditHistory().canUndo());
    EXPECT_EQ (restored->getCompareSlots().getActiveSlot(), Vantor::CompareSlots::slotA);

    // Undoing and switching change what plays, which is then what is stored.
    click (header().getSlotButton (0));
    processor->getStateInformation (block);
    const auto afterSwitch = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    EXPECT_FALSE (afterSwitch->isEquivalentTo (playing.get(), false));
    EXPECT_TRUE (afterSwitch->isEquivalentTo (processor->captureFullState().get(), false));
}
