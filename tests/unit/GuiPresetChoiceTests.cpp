// The preset panel as a player uses it: the edited marker, choosing the
// shown preset again, saving over a preset, the sorted user list and its
// refresh when the menu opens, and the menu's text at every editor size.
#include "GuiTestHelpers.h"
#include "gui/MainEditor.h"
#include "gui/PresetPanelComponent.h"
#include "support/TestSupport.h"

namespace
{
struct PresetChoiceFixture : ::testing::Test, Gui::PresetPanelComponent::Listener
{
    PresetChoiceFixture()
    {
        manager().setPresetsDirectory (presetFolder.folder);
        panel = std::make_unique<Gui::PresetPanelComponent> (manager(), dialogs, &processor->getEditHistory());
        panel->addListener (this);
        panel->setSize (408, 48);
    }

    ~PresetChoiceFixture() override { panel->removeListener (this); }

    void presetPanelChanged (Gui::PresetPanelComponent&) override { ++changes; }

    Service::PresetManager& manager() { return processor->getPresetManager(); }
    juce::String current() { return manager().currentPreset.toString(); }
    Gui::PresetMenu& menu() { return panel->getPresetMenu(); }
    juce::RangedAudioParameter& parameter (const char* id) { return *processor->getValueTreeState().getParameter (id); }
    float valueOf (const char* id) { return TestSupport::plainValue (parameter (id)); }
    float otherValue (const char* id) { return TestSupport::fartherEndOfRange (parameter (id)); }

    // As a control in the editor sets it: one gesture.
    void edit (const char* id, float value)
    {
        auto& p = parameter (id);
        p.beginChangeGesture();
        p.setValueNotifyingHost (p.convertTo0to1 (value));
        p.endChangeGesture();
        panel->showWhetherModified();
    }

    void click (juce::Button& button)
    {
        button.triggerClick();
        GuiTest::runPendingMessages();
    }

    void saveAs (const juce::String& name)
    {
        click (panel->getSaveButton());
        dialogs.answer (presetFolder.folder.getChildFile (name + ".preset"));
    }

    // Picks a preset from the open menu, the way the pop-up answers.
    void choose (const juce::String& name)
    {
        menu().open();
        const auto index = manager().getAllPresets().indexOf (name);
        ASSERT_GE (index, 0) << name;
        menu().choose (menu().getItemId (index));
    }

    juce::File userFile (const juce::String& name) { return presetFolder.folder.getChildFile (name + ".preset"); }

    juce::StringArray userSection() { return GuiTest::itemsUnderHeading (menu(), "User Presets"); }

    TestSupport::TemporaryFolder presetFolder;
    std::unique_ptr<MainAudioProcessor> processor = std::make_unique<MainAudioProcessor>();
    GuiTest::ScriptedFileDialogs dialogs;
    std::unique_ptr<Gui::PresetPanelComponent> panel;
    int changes = 0;
};
} // namespace

using PresetChoice = PresetChoiceFixture;

TEST_F (PresetChoice, AnEditShowsTheMarkerUntilThePresetsValuesAreBack)
{
    choose ("Death");
    ASSERT_EQ (current(), "Death");
    EXPECT_FALSE (menu().isShowingModified());
    EXPECT_EQ (menu().getShownText(), "Death");
    const auto preamp = valueOf ("preamp");

    edit ("preamp", otherValue ("preamp"));
    EXPECT_TRUE (menu().isShowingModified());
    EXPECT_EQ (menu().getShownText(), "Death *");
    EXPECT_EQ (menu().getText(), "Death") << "the preset stays selected";

    edit ("preamp", preamp);
    EXPECT_FALSE (menu().isShowingModified()) << "the preset's own value again";

    // "Default" leaves the EQ bands alone, so they are not its to mark.
    choose ("Default");
    edit ("bandOneEq", otherValue ("bandOneEq"));
    EXPECT_FALSE (menu().isShowingModified());
    edit ("master", otherValue ("master"));
    EXPECT_TRUE (menu().isShowingModified());

    // Saved, the edit is the preset; nothing current, nothing to mark.
    saveAs ("Mine");
    EXPECT_EQ (current(), "Mine");
    EXPECT_FALSE (menu().isShowingModified());
    edit ("master", otherValue ("master"));
    EXPECT_TRUE (menu().isShowingModified());
    manager().currentPreset = juce::String();
    GuiTest::runPendingMessages();
    EXPECT_FALSE (menu().isShowingModified());
    EXPECT_EQ (menu().getShownText(), "No Preset Selected");
}

TEST_F (PresetChoice, ChoosingTheShownPresetAgainReloadsIt)
{
    for (const char* preset : { "Death", "Mine" })
    {
        SCOPED_TRACE (preset);
        if (juce::String (preset) == "Mine")
        {
            ASSERT_TRUE (manager().savePreset ("Mine"));
        }
        choose (preset);
        const auto master = valueOf ("master");
        edit ("master", otherValue ("master"));
        ASSERT_TRUE (menu().isShowingModified());

        const auto before = changes;
        choose (preset);
        EXPECT_FLOAT_EQ (valueOf ("master"), master);
        EXPECT_FALSE (menu().isShowingModified());
        EXPECT_EQ (current(), preset);
        EXPECT_EQ (changes, before + 2) << "the list rebuilt on opening, then the load";
    }
}

TEST_F (PresetChoice, SavingOverAUserPresetAsksFirst)
{
    saveAs ("Mine");
    ASSERT_TRUE (userFile ("Mine").existsAsFile());
    EXPECT_FALSE (panel->getConfirmation().isVisible()) << "a new name is saved at once";
    const auto original = userFile ("Mine").loadFileAsString();
    auto& confirmation = panel->getConfirmation();

    edit ("master", otherValue ("master"));
    const auto edited = valueOf ("master");

    // Asked, and cancelled: the file is as it was.
    saveAs ("Mine");
    EXPECT_TRUE (confirmation.isVisible());
    EXPECT_EQ (confirmation.getMessageLabel().getText(), "Replace preset Mine?");
    EXPECT_EQ (userFile ("Mine").loadFileAsString(), original);
    click (confirmation.getCancelButton());
    EXPECT_FALSE (confirmation.isVisible());
    EXPECT_EQ (userFile ("Mine").loadFileAsString(), original);
    EXPECT_TRUE (menu().isShowingModified());

    // Asked, and confirmed: the file holds the edit and is current.
    saveAs ("Mine");
    ASSERT_TRUE (confirmation.isVisible());
    click (confirmation.getConfirmButton());
    EXPECT_FALSE (confirmation.isVisible());
    EXPECT_NE (userFile ("Mine").loadFileAsString(), original);
    EXPECT_FALSE (menu().isShowingModified());
    edit ("master", otherValue ("master"));
    choose ("Mine");
    EXPECT_FLOAT_EQ (valueOf ("master"), edited);

    // Delete still asks its own question afterwards.
    click (panel->getDeleteButton());
    EXPECT_EQ (confirmation.getMessageLabel().getText(), "Delete preset Mine?");
    click (confirmation.getConfirmButton());
    EXPECT_FALSE (userFile ("Mine").exists());
}

TEST_F (PresetChoice, UserPresetsAreSortedAndFilesAddedLaterAppearWhenTheMenuOpens)
{
    ASSERT_TRUE (manager().savePreset ("Rhythm"));
    panel->refreshPresetList();
    EXPECT_EQ (userSection(), juce::StringArray { "Rhythm" });

    // Copied into the folder by the player while the editor is open.
    for (const char* name : { "lead 10", "Lead 2", "Ambient", "Zed", "clean" })
        ASSERT_TRUE (userFile (name).replaceWithText (userFile ("Rhythm").loadFileAsString()));
    EXPECT_EQ (userSection(), juce::StringArray { "Rhythm" }) << "not looked at yet";

    menu().open();
    const juce::StringArray sorted { "Ambient", "clean", "Lead 2", "lead 10", "Rhythm", "Zed" };
    EXPECT_EQ (userSection(), sorted);
    EXPECT_EQ (manager().getUserPresets(), sorted);
    EXPECT_EQ (menu().getText(), "Rhythm") << "the current preset stays selected";

    // The menu's order is the stepping order.
    choose ("Lead 2");
    click (panel->getNextButton());
    EXPECT_EQ (current(), "lead 10");

    // A file removed behind the panel's back goes from the list too.
    ASSERT_TRUE (userFile ("Zed").deleteFile());
    menu().open();
    EXPECT_FALSE (userSection().contains ("Zed"));
}

TEST (PresetMenuText, FitsTheBoxAtEveryEditorSize)
{
    TestSupport::TemporaryFolder presetFolder;
    auto processor = std::make_unique<MainAudioProcessor>();
    processor->getPresetManager().setPresetsDirectory (presetFolder.folder);
    Gui::MainEditor editor (*processor, std::make_unique<GuiTest::ScriptedFileDialogs>());
    auto& panel = editor.getPresetPanel();
    auto& menu = panel.getPresetMenu();
    auto& manager = processor->getPresetManager();

    auto builtIn = manager.getFactoryPresets();
    builtIn.addArray (manager.getArtistPresets());

    for (const auto size : { juce::Point<int> (1200, 600), juce::Point<int> (1300, 650), juce::Point<int> (1500, 750),
                             juce::Point<int> (2200, 1100) })
    {
        editor.setSize (size.x, size.y);
        SCOPED_TRACE (size.toString());

        const auto fullHeight = (float) menu.getHeight() * Gui::HeaderLookAndFeel::buttonTextShare;
        const auto expectFits = [&] (const juce::String& what)
        {
            const auto font = menu.getShownFont();
            EXPECT_EQ (menu.getShownText(), what);
            EXPECT_LE (font.getStringWidthFloat (menu.getShownText()), (float) menu.getTextArea().getWidth()) << what;
            EXPECT_GE (font.getHeight(), fullHeight * Gui::PresetMenu::minimumTextShare - 0.01f) << what;
            EXPECT_GE (menu.getTextArea().getHeight(), (int) font.getHeight()) << what;
        };

        manager.currentPreset = juce::String();
        panel.refreshPresetList();
        expectFits ("No Preset Selected");

        // Every built-in name, and with the edited marker.
        for (const auto& name : builtIn)
        {
            ASSERT_TRUE (manager.loadPreset (name));
            panel.refreshPresetList();
            expectFits (name);
            menu.setModified (true);
            expectFits (name + Gui::PresetMenu::modifiedMarker);
            menu.setModified (false);
        }

        // A short name keeps the full size.
        ASSERT_TRUE (manager.loadPreset ("Death"));
        panel.refreshPresetList();
        EXPECT_NEAR (menu.getShownFont().getHeight(), fullHeight, 0.5f);
    }
}

TEST (HeaderText, ButtonsFitAndTheNewRowKeepsClearOfItsNeighbours)
{
    TestSupport::TemporaryFolder presetFolder;
    auto processor = std::make_unique<MainAudioProcessor>();
    processor->getPresetManager().setPresetsDirectory (presetFolder.folder);
    Gui::MainEditor editor (*processor, std::make_unique<GuiTest::ScriptedFileDialogs>());
    auto& panel = editor.getPresetPanel();
    auto& row = editor.getCompareAndUndo();
    const std::vector<juce::TextButton*> buttons { &row.getUndoButton(),     &row.getRedoButton(),
                                                   &row.getSlotButton (0),   &row.getSlotButton (1),
                                                   &row.getCopyButton(),     &panel.getSaveButton(),
                                                   &panel.getPreviousButton(), &panel.getNextButton(),
                                                   &panel.getDeleteButton() };

    for (const auto size : { juce::Point<int> (1200, 600), juce::Point<int> (1300, 650), juce::Point<int> (1500, 750),
                             juce::Point<int> (2200, 1100) })
    {
        editor.setSize (size.x, size.y);
        SCOPED_TRACE (size.toString());

        for (auto* button : buttons)
        {
            const auto font = button->getLookAndFeel().getTextButtonFont (*button, button->getHeight());
            // What the framework may narrow without cutting, and no more.
            EXPECT_LE (font.getStringWidthFloat (button->getButtonText()) * Gui::FittedHeaderLookAndFeel::narrowingAllowed,
                       (float) Gui::FittedHeaderLookAndFeel::getTextButtonTextWidth (*button, font))
                << button->getButtonText();
            EXPECT_GE (font.getHeight(), 11.0f) << button->getButtonText();
        }

        // Inside the header strip, between the maker's mark and the page buttons.
        const auto rowArea = row.getBounds();
        EXPECT_TRUE (editor.getHeaderStrip().getBounds().contains (rowArea));
        EXPECT_LT (rowArea.getRight(), editor.getPageButton (Gui::MainEditor::pedalsButton).getX());
        const auto markEnd = editor.getHeaderStrip().getX()
                             + juce::roundToInt ((float) editor.getHeaderStrip().getHeight() * 0.45f)
                             + juce::roundToInt (juce::Font ((float) editor.getHeaderStrip().getHeight() * 0.34f, juce::Font::bold)
                                                     .withExtraKerningFactor (0.45f)
                                                     .getStringWidthFloat ("VANTOR"));
        EXPECT_GT (rowArea.getX() + row.getUndoButton().getX(), markEnd);
    }
}
