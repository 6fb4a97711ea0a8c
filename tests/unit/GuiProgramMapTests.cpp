// The program map's view: what each MIDI program change selects, edited in
// the editor and written to a temporary settings file, never the user's.
#include "GuiTestHelpers.h"
#include "gui/PresetPanelComponent.h"
#include "gui/ProgramMapView.h"
#include "presets/PresetManager.h"
#include "support/TestSupport.h"

namespace
{
constexpr int blockSamples = 256;

struct ProgramMapFixture : ::testing::Test
{
    ProgramMapFixture()
    {
        // The user's own settings file must not steer the test.
        processor->setProgramChangeMap ({});
        view = std::make_unique<Gui::ProgramMapView> (*processor, settingsFile);
        menu = processor->getPresetManager().getAllPresets();
    }

    ~ProgramMapFixture() override { settingsFile.deleteFile(); }

    static void chooseText (juce::ComboBox& combo, const juce::String& text)
    {
        for (int i = 0; i < combo.getNumItems(); ++i)
            if (combo.getItemText (i) == text)
            {
                combo.setSelectedItemIndex (i, juce::sendNotificationSync);
                return;
            }
        ADD_FAILURE() << "no item " << text;
    }

    // Plays a program change and returns the preset the editor then shows.
    juce::String presetAfterProgramChange (int channel, int program)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::programChange (channel, program), 0);
        juce::AudioBuffer<float> buffer (2, blockSamples);
        buffer.clear();
        static_cast<MainProcessor&> (*processor).processBlock (buffer, midi);
        processor->publishAppliedProgram();
        return processor->getPresetManager().currentPreset.toString();
    }

    juce::File settingsFile = juce::File::createTempFile (".settings");
    std::unique_ptr<MainAudioProcessor> processor = TestSupport::makePreparedProcessor (1, 2, 48000.0, blockSamples);
    std::unique_ptr<Gui::ProgramMapView> view;
    juce::StringArray menu;
};
} // namespace

using ProgramMapView = ProgramMapFixture;

TEST_F (ProgramMapView, ListsEveryProgramWithThePresetAtItsPlaceInTheMenu)
{
    ASSERT_LT (menu.size(), ProgramChangeMap::numPrograms);
    for (int program = 0; program < ProgramChangeMap::numPrograms; ++program)
    {
        const auto inOrder = program < menu.size() && menu[program].isNotEmpty() ? menu[program] : "nothing";
        EXPECT_EQ (view->getPresetChoice (program).getText(),
                   juce::String (Gui::ProgramMapView::listOrderText) + " (" + inOrder + ")")
            << program;
    }
    EXPECT_EQ (view->getChannelChoice().getText(), Gui::ProgramMapView::omniText);
    EXPECT_FALSE (settingsFile.existsAsFile()) << "opening writes nothing";
}

TEST_F (ProgramMapView, AChangeIsWrittenAndTheNextProgramChangeFollowsIt)
{
    const juce::String chosen = "Royalty";
    constexpr int program = 3;
    ASSERT_TRUE (menu.contains (chosen));
    ASSERT_NE (menu[program], chosen);
    ASSERT_NE (menu[program + 1], chosen);

    chooseText (view->getPresetChoice (program), chosen);
    EXPECT_EQ (ProgramChangeMap::read (settingsFile).presetNames[program], chosen);
    EXPECT_EQ (presetAfterProgramChange (1, program), chosen);

    // The channel: another one is not heard any more.
    chooseText (view->getChannelChoice(), "5");
    EXPECT_EQ (ProgramChangeMap::read (settingsFile).channel, 5);
    EXPECT_EQ (presetAfterProgramChange (1, program + 1), chosen);
    EXPECT_EQ (presetAfterProgramChange (5, program + 1), menu[program + 1]);

    // "In list order" clears the entry: the program selects its menu place again.
    chooseText (view->getPresetChoice (program), view->getPresetChoice (program).getItemText (0));
    EXPECT_TRUE (ProgramChangeMap::read (settingsFile).presetNames[program].isEmpty());
    EXPECT_EQ (presetAfterProgramChange (5, program), menu[program]);

    // A new view reads back what this instance now plays.
    Gui::ProgramMapView again (*processor, settingsFile);
    EXPECT_EQ (again.getChannelChoice().getText(), "5");
}

TEST (ProgramMapOpening, ThePresetMenusRightClickMenuOpensTheProgramChanges)
{
    TestSupport::TemporaryFolder presetFolder;
    MainAudioProcessor processor;
    processor.getPresetManager().setPresetsDirectory (presetFolder.folder);
    GuiTest::ScriptedFileDialogs dialogs;
    Gui::PresetPanelComponent panel (processor.getPresetManager(), dialogs);

    auto opened = 0;
    panel.onProgramChangesRequested = [&opened] { ++opened; };
    const auto menu = panel.makeContextMenu();
    auto found = false;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.text != Gui::PresetPanelComponent::programChangesItem)
            continue;
        found = true;
        EXPECT_TRUE (item.isEnabled);
        ASSERT_TRUE (item.action != nullptr);
        item.action();
    }
    EXPECT_TRUE (found);
    EXPECT_EQ (opened, 1);
}
