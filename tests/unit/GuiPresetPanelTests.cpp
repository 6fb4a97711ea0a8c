#include "GuiTestHelpers.h"
#include "gui/PresetNaming.h"
#include "gui/PresetPanelComponent.h"
#include "support/TestSupport.h"

using namespace Gui;

namespace
{
struct PanelFixture : ::testing::Test, Gui::PresetPanelComponent::Listener
{
    PanelFixture()
    {
        manager().setPresetsDirectory (presetFolder.folder);
        panel = std::make_unique<Gui::PresetPanelComponent> (manager(), dialogs);
        panel->addListener (this);
        panel->setSize (400, 44);
    }

    ~PanelFixture() override { panel->removeListener (this); }

    void presetPanelChanged (Gui::PresetPanelComponent&) override { ++changes; }

    Service::PresetManager& manager() { return processor->getPresetManager(); }
    juce::String current() { return manager().currentPreset.toString(); }
    juce::ComboBox& menu() { return panel->getPresetMenu(); }

    void click (juce::Button& button)
    {
        button.triggerClick();
        GuiTest::runPendingMessages();
    }

    void saveAs (const juce::File& chosen)
    {
        click (panel->getSaveButton());
        dialogs.answer (chosen);
    }

    juce::File userFile (const juce::String& name) { return presetFolder.folder.getChildFile (name + ".preset"); }

    // The texts below the "User Presets" heading.
    juce::StringArray userSection() { return GuiTest::itemsUnderHeading (menu(), "User Presets"); }

    TestSupport::TemporaryFolder presetFolder;
    std::unique_ptr<MainAudioProcessor> processor = std::make_unique<MainAudioProcessor>();
    GuiTest::ScriptedFileDialogs dialogs;
    std::unique_ptr<Gui::PresetPanelComponent> panel;
    int changes = 0;
};

using Rect = juce::Rectangle<int>;
} // namespace

using PresetPanel = PanelFixture;

TEST_F (PresetPanel, LayoutKeepsItsProportionsAtEverySize)
{
    for (const auto scale : { 600.0f / 650.0f, 1.0f, 1100.0f / 650.0f })
    {
        panel->setSize (juce::roundToInt (408.0f * scale), juce::roundToInt (48.0f * scale));
        SCOPED_TRACE (panel->getBounds().toString());
        const std::vector<juce::Component*> row { &panel->getSaveButton(), &panel->getPreviousButton(), &menu(),
                                                  &panel->getNextButton(), &panel->getDeleteButton() };

        for (size_t i = 0; i < row.size(); ++i)
        {
            EXPECT_TRUE (panel->getLocalBounds().contains (row[i]->getBounds()));
            EXPECT_GT (row[i]->getHeight(), panel->getHeight() / 2);
            if (i > 0)
            {
                EXPECT_GT (row[i]->getX(), row[i - 1]->getRight()) << "left to right, with a gap";
            }
        }
        // The menu gets half the strip for long preset names.
        EXPECT_GE (menu().getWidth(), panel->getWidth() * 45 / 100);

        auto& confirmation = panel->getConfirmation();
        EXPECT_FALSE (confirmation.isVisible());
        EXPECT_TRUE (panel->getLocalBounds().contains (confirmation.getBounds()));
        EXPECT_GT (confirmation.getCancelButton().getX(), confirmation.getMessageLabel().getRight());
        EXPECT_GT (confirmation.getConfirmButton().getX(), confirmation.getCancelButton().getRight());
        EXPECT_TRUE (confirmation.getLocalBounds().contains (confirmation.getConfirmButton().getBounds()));
    }
}

TEST_F (PresetPanel, MenuHasHeadingsArtistFoldersAndMatchesTheFullList)
{
    ASSERT_TRUE (manager().savePreset ("Mine"));
    panel->refreshPresetList();

    juce::StringArray headings, subMenus;
    for (juce::PopupMenu::MenuItemIterator it (*menu().getRootMenu()); it.next();)
    {
        if (it.getItem().isSectionHeader)
            headings.add (it.getItem().text);
        if (it.getItem().subMenu != nullptr)
            subMenus.add (it.getItem().text);
    }
    EXPECT_EQ (headings, (juce::StringArray { "Factory Presets", "Artist Pesets", "User Presets" }));
    EXPECT_EQ (subMenus, (juce::StringArray { "Odran Vell", "Hakon Brevik", "Teodor Lusk", "Casimir Holt (brambleworth)" }));

    const auto all = manager().getAllPresets();
    ASSERT_EQ (menu().getNumItems(), all.size());
    for (int i = 0; i < all.size(); ++i)
        EXPECT_EQ (menu().getItemText (i), all[i]);
    EXPECT_EQ (userSection(), juce::StringArray { "Mine" });
    EXPECT_EQ (menu().getText(), "Mine");
}

TEST_F (PresetPanel, ChoosingFromTheMenuLoadsAndTellsTheEditor)
{
    EXPECT_EQ (menu().getSelectedItemIndex(), -1);
    EXPECT_EQ (menu().getTextWhenNothingSelected(), "No Preset Selected");
    const auto before = changes;

    const auto index = manager().getAllPresets().indexOf ("Lush Chords");
    menu().setSelectedItemIndex (index, juce::sendNotificationSync);
    EXPECT_EQ (current(), "Lush Chords");
    EXPECT_EQ (changes, before + 1);
}

TEST_F (PresetPanel, NextAndPreviousWrapAround)
{
    click (panel->getNextButton());
    EXPECT_EQ (current(), "Default");
    EXPECT_EQ (menu().getText(), "Default");

    click (panel->getPreviousButton());
    EXPECT_EQ (current(), "Must Riff");
    EXPECT_EQ (menu().getSelectedItemIndex(), 31);

    click (panel->getNextButton());
    EXPECT_EQ (current(), "Default");
    EXPECT_EQ (menu().getSelectedItemIndex(), 0);
}

TEST_F (PresetPanel, SavingUnderANewNameListsAndSelectsIt)
{
    saveAs (presetFolder.folder.getChildFile ("Crunchy.preset"));
    ASSERT_TRUE (dialogs.requests.empty());
    EXPECT_TRUE (userFile ("Crunchy").existsAsFile());
    EXPECT_EQ (userSection(), juce::StringArray { "Crunchy" });
    EXPECT_EQ (menu().getText(), "Crunchy");

    // Only the name counts, whatever folder the dialog was in; a name with a
    // dot of its own keeps it.
    saveAs (juce::File ("/somewhere/else/Lead.Tone"));
    EXPECT_TRUE (userFile ("Lead.Tone").existsAsFile());
    EXPECT_EQ (menu().getText(), "Lead.Tone");
}

TEST_F (PresetPanel, SaveDialogStartsInThePresetFolderWithThePresetPattern)
{
    click (panel->getSaveButton());
    ASSERT_EQ (dialogs.requests.size(), 1u);
    const auto& request = dialogs.requests.front();
    EXPECT_TRUE (request.isSave);
    EXPECT_EQ (request.title, "Please enter the name of the preset to save");
    EXPECT_EQ (request.initialLocation, presetFolder.folder);
    EXPECT_EQ (request.pattern, "*.preset");

    // Cancelled: nothing written, the list is rebuilt as it was.
    dialogs.answer ({});
    EXPECT_TRUE (presetFolder.folder.findChildFiles (juce::File::findFiles, false).isEmpty());
}

TEST_F (PresetPanel, SavingUnderABuiltInNameDoesNothing)
{
    ASSERT_TRUE (manager().loadPreset ("Death"));
    panel->refreshPresetList();

    saveAs (presetFolder.folder.getChildFile ("Default.preset"));
    EXPECT_FALSE (userFile ("Default").exists());
    EXPECT_TRUE (userSection().isEmpty());
    EXPECT_EQ (current(), "Death");
    EXPECT_EQ (menu().getText(), "Death");
    EXPECT_TRUE (panel->getMessage().isVisible()) << "and says so";
}

TEST_F (PresetPanel, DeleteAsksFirstAndRemovesOnlyUserFiles)
{
    saveAs (presetFolder.folder.getChildFile ("Doomed.preset"));
    ASSERT_TRUE (userFile ("Doomed").existsAsFile());
    auto& confirmation = panel->getConfirmation();

    click (panel->getDeleteButton());
    EXPECT_TRUE (confirmation.isVisible());
    EXPECT_EQ (confirmation.getMessageLabel().getText(), "Delete preset Doomed?");

    click (confirmation.getCancelButton());
    EXPECT_FALSE (confirmation.isVisible());
    EXPECT_TRUE (userFile ("Doomed").existsAsFile());

    click (panel->getDeleteButton());
    click (confirmation.getConfirmButton());
    EXPECT_FALSE (confirmation.isVisible());
    EXPECT_FALSE (userFile ("Doomed").exists());
    EXPECT_TRUE (userSection().isEmpty());
    EXPECT_EQ (current(), "");
    EXPECT_EQ (menu().getSelectedItemIndex(), -1);

    // Nothing current: nothing to ask.
    click (panel->getDeleteButton());
    EXPECT_FALSE (confirmation.isVisible());

    // A built-in preset is never deleted, so Delete is not offered for it.
    menu().setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_FALSE (panel->getDeleteButton().isEnabled());
    click (panel->getDeleteButton());
    EXPECT_FALSE (confirmation.isVisible());
    EXPECT_EQ (current(), "Default");
    EXPECT_EQ (menu().getNumItems(), 32);
}

TEST_F (PresetPanel, DeleteIsOfferedForUserPresetsOnlyWhoeverChangedThePreset)
{
    ASSERT_TRUE (manager().savePreset ("Mine"));
    panel->refreshPresetList();
    EXPECT_TRUE (panel->getDeleteButton().isEnabled());

    // A host or session changes the preset behind the panel's back.
    struct Case { const char* preset; bool offered; };
    for (const auto& [preset, offered] : { Case { "Death", false }, Case { "Mine", true }, Case { "Default", false } })
    {
        ASSERT_TRUE (manager().loadPreset (preset));
        GuiTest::runPendingMessages();
        EXPECT_EQ (panel->getDeleteButton().isEnabled(), offered) << preset;
        EXPECT_EQ (menu().getText(), preset);
    }
}

TEST_F (PresetPanel, ACorruptUserPresetLeavesTheCurrentOneShownAndSaysSo)
{
    ASSERT_TRUE (manager().savePreset ("Good"));
    ASSERT_TRUE (userFile ("Broken").replaceWithText ("<?xml version=\"1.0\"?><Parameters><PARAM id="));
    ASSERT_TRUE (manager().loadPreset ("Good"));
    panel->refreshPresetList();
    const auto all = manager().getAllPresets();

    // From the menu, and by stepping onto it from its neighbour.
    menu().setSelectedItemIndex (all.indexOf ("Broken"), juce::sendNotificationSync);
    EXPECT_EQ (current(), "Good");
    EXPECT_EQ (menu().getText(), "Good");
    EXPECT_TRUE (panel->getMessage().isVisible());
    EXPECT_EQ (panel->getMessage().getText(), "The preset \"Broken\" could not be read");

    // Stepping goes over it to the preset behind it, either way, and says so.
    const auto broken = all.indexOf ("Broken");
    const auto before = all[(broken - 1 + all.size()) % all.size()];
    const auto after = all[(broken + 1) % all.size()];
    for (const auto next : { true, false })
    {
        panel->getMessage().dismiss();
        ASSERT_TRUE (manager().loadPreset (next ? before : after));
        panel->refreshPresetList();
        click (next ? panel->getNextButton() : panel->getPreviousButton());
        const auto reached = next ? after : before;
        EXPECT_EQ (current(), reached) << (next ? ">" : "<");
        EXPECT_EQ (menu().getText(), reached);
        EXPECT_TRUE (panel->getMessage().isVisible());
        EXPECT_EQ (panel->getMessage().getText(), "The preset \"Broken\" could not be read");
    }
}

TEST_F (PresetPanel, RefusedNamesWriteNothingAndSayWhy)
{
    ASSERT_TRUE (manager().loadPreset ("Death"));
    panel->refreshPresetList();

    struct Case { juce::File chosen; const char* message; };
    const Case cases[] = {
        { presetFolder.folder.getChildFile ("Default.preset"), "\"Default\" is a built-in preset" },
        { presetFolder.folder.getChildFile ("Lead").getChildFile ("Solo.preset"), "\"Lead/Solo\" cannot be a preset name" },
        { presetFolder.folder.getChildFile ("Bad:Name.preset"), "\"Bad:Name\" cannot be a preset name" },
        { presetFolder.folder.getChildFile ("CON.preset"), "\"CON\" cannot be a preset name" },
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.chosen.getFullPathName());
        panel->getMessage().dismiss();
        saveAs (testCase.chosen);
        EXPECT_TRUE (presetFolder.folder.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());
        EXPECT_EQ (current(), "Death");
        EXPECT_EQ (menu().getText(), "Death");
        EXPECT_TRUE (panel->getMessage().isVisible());
        EXPECT_TRUE (panel->getMessage().getText().startsWith (testCase.message)) << panel->getMessage().getText();
    }
}

TEST_F (PresetPanel, APresetThatCannotBeWrittenStaysUncurrentAndSaysSo)
{
    ASSERT_TRUE (manager().loadPreset ("Death"));
    panel->refreshPresetList();
    // The preset's file name is taken by a folder that is not empty.
    ASSERT_TRUE (userFile ("Taken").createDirectory());
    ASSERT_TRUE (userFile ("Taken").getChildFile ("inside.txt").replaceWithText ("keeps its folder"));

    saveAs (userFile ("Taken"));
    EXPECT_EQ (current(), "Death");
    EXPECT_EQ (menu().getText(), "Death");
    EXPECT_TRUE (panel->getMessage().getText().startsWith ("The preset \"Taken\" could not be written")) << panel->getMessage().getText();
}

TEST (PresetPanelNames, FileNamesBecomePresetNames)
{
    struct Case
    {
        juce::File file;
        const char* name;
    };
    for (const auto& c : { Case { juce::File ("/home/me/Vantor/My Tone.preset"), "My Tone" },
                           Case { juce::File ("/home/me/My.Tone.preset"), "My.Tone" },
                           Case { juce::File ("/home/me/Lead"), "Lead" },
                           Case { juce::File ("/home/me/.preset"), ".preset" },
                           Case { juce::File(), "" } })
        EXPECT_EQ (Gui::PresetPanelComponent::presetNameForFile (c.file), c.name) << c.file.getFullPathName();
}

TEST (PresetPanelNames, ChosenFilesBecomeNamesOrReasonsByThePresetManagersRules)
{
    TestSupport::TemporaryFolder temporary;
    const auto folder = temporary.folder;
    struct Case
    {
        juce::File chosen;
        const char* name;
        const char* problem; // the start of it
    };
    const Case cases[] = {
        { folder.getChildFile ("My Tone.preset"), "My Tone", "" },
        { juce::File ("/somewhere/else/Lead.Tone"), "Lead.Tone", "" },
        { folder.getChildFile ("Lead").getChildFile ("Solo.preset"), "", "\"Lead/Solo\" cannot be a preset name" },
        { folder.getChildFile ("a").getChildFile ("b").getChildFile ("c"), "", "\"a/b/c\" cannot be a preset name" },
        { folder.getChildFile ("Death.preset"), "", "\"Death\" is a built-in preset" },
        { folder.getChildFile ("what?.preset"), "", "\"what?\" cannot be a preset name" },
        { folder.getChildFile ("LPT1.preset"), "", "\"LPT1\" cannot be a preset name" },
        { juce::File(), "", "" },
    };
    for (const auto& testCase : cases)
    {
        const auto choice = Gui::PresetNaming::forChosenFile (testCase.chosen, folder);
        EXPECT_EQ (choice.name, testCase.name) << testCase.chosen.getFullPathName();
        EXPECT_TRUE (choice.problem.startsWith (testCase.problem)) << choice.problem;
        EXPECT_EQ (choice.problem.isEmpty(), juce::String (testCase.problem).isEmpty()) << choice.problem;
        // Whatever the panel accepts, the preset manager accepts.
        if (choice.name.isNotEmpty())
        {
            EXPECT_TRUE (Service::PresetManager::isUsableUserPresetName (choice.name));
        }
    }
}
