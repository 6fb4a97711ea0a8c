#include "PresetPanelComponent.h"
#include "Layout.h"
#include "PresetNaming.h"
#include "presets/BuiltInPresets.h"
#include "presets/PresetManager.h"
#include "processor/EditHistory.h"

namespace Gui
{
PresetPanelComponent::PresetPanelComponent (Service::PresetManager& manager, FileDialogs& dialogs,
                                            Vantor::EditHistory* history)
    : presetManager (manager), fileDialogs (dialogs), editHistory (history)
{
    for (auto* button : { &saveButton, &deleteButton, &previousButton, &nextButton })
    {
        button->setLookAndFeel (&lookAndFeel);
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (*button);
        button->addListener (this);
    }

    confirmation.setLookAndFeel (&lookAndFeel);
    confirmation.addListener (this);
    confirmation.setAlwaysOnTop (true);
    addChildComponent (confirmation);
    addChildComponent (message);

    presetMenu.setLookAndFeel (&lookAndFeel);
    presetMenu.setTextWhenNothingSelected ("No Preset Selected");
    presetMenu.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (presetMenu);
    presetMenu.addListener (this);
    // Files added to the folder since the last look appear when the list opens.
    presetMenu.onOpening = [this] { refreshPresetList(); };
    presetMenu.onChosen = [this] (int index) { loadFromMenu (presetMenu.getItemText (index)); };
    presetMenu.onContextMenu = [this]
    {
        makeContextMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetMenu));
    };
    // A host or session may change the current preset too.
    presetManager.currentPreset.addListener (this);

    refreshPresetList();
    startTimer (editCheckIntervalMilliseconds);
}

PresetPanelComponent::~PresetPanelComponent()
{
    stopTimer();
    presetManager.currentPreset.removeListener (this);
    presetMenu.removeListener (this);
    presetMenu.setLookAndFeel (nullptr);
    confirmation.removeListener (this);
    confirmation.setLookAndFeel (nullptr);

    for (auto* button : { &saveButton, &deleteButton, &previousButton, &nextButton })
    {
        button->removeListener (this);
        button->setLookAndFeel (nullptr);
    }
}

void PresetPanelComponent::refreshPresetList()
{
    presetMenu.clear (juce::dontSendNotification);

    // IDs run down the menu, sub-menu items included, so an item's index in
    // the menu is the index of its name in getAllPresets.
    auto nextItemId = 1;
    auto addItems = [&nextItemId] (juce::PopupMenu& menu, const juce::StringArray& names)
    {
        for (const auto& name : names)
            if (name.isNotEmpty())
                menu.addItem (nextItemId++, name);
    };

    auto& root = *presetMenu.getRootMenu();
    root.addSectionHeader (factoryHeading);
    addItems (root, presetManager.getFactoryPresets());

    root.addSeparator();
    root.addSectionHeader (artistHeading);
    const auto folderNames = Service::BuiltInPresets::getArtistFolderDisplayNames();

    for (int folder = 0; folder < folderNames.size(); ++folder)
    {
        juce::PopupMenu folderMenu;
        addItems (folderMenu, presetManager.getArtistFolderPresets (folder));
        root.addSubMenu (folderNames[folder], folderMenu);
    }

    root.addSeparator();
    root.addSectionHeader (userHeading);
    addItems (root, presetManager.getUserPresets());

    showCurrentPreset();
    notifyListeners();
}

juce::PopupMenu PresetPanelComponent::makeContextMenu()
{
    juce::PopupMenu menu;
    menu.addItem (programChangesItem, onProgramChangesRequested != nullptr,
                  false, [safeThis = juce::Component::SafePointer<PresetPanelComponent> (this)]
                  {
                      if (safeThis != nullptr && safeThis->onProgramChangesRequested)
                          safeThis->onProgramChangesRequested();
                  });
    return menu;
}

void PresetPanelComponent::showCurrentPreset()
{
    const auto current = presetManager.currentPreset.toString();
    presetMenu.showItem (current.isEmpty() ? -1 : presetManager.getAllPresets().indexOf (current));
    updateDeleteButton();
    showWhetherModified();
}

void PresetPanelComponent::showWhetherModified()
{
    presetMenu.setModified (presetManager.isCurrentPresetModified());
}

void PresetPanelComponent::timerCallback()
{
    if (beforeEditCheck)
        beforeEditCheck();
    showWhetherModified();
}

void PresetPanelComponent::asOneStep (const juce::String& name, const std::function<void()>& change)
{
    if (editHistory != nullptr)
        editHistory->recordStateChange (name, change);
    else
        change();
}

void PresetPanelComponent::updateDeleteButton()
{
    // Built-in presets are never deleted, so Delete is not offered for them.
    deleteButton.setEnabled (presetManager.getUserPresets().contains (presetManager.currentPreset.toString()));
}

void PresetPanelComponent::valueChanged (juce::Value&)
{
    showCurrentPreset();
}

juce::String PresetPanelComponent::presetNameForFile (const juce::File& file)
{
    return PresetNaming::nameForFile (file);
}

void PresetPanelComponent::resized()
{
    // Everything in proportion to the strip, so it reads the same at every
    // editor size; the menu gets half the width for long preset names.
    const auto gap = juce::roundToInt ((float) getHeight() * 0.125f);
    const auto area = getLocalBounds().reduced (gap / 2);
    confirmation.setBounds (area);
    message.setBounds (area);
    layOutRow (area.reduced (0, gap / 2),
               { { &saveButton, 0.17f }, { &previousButton, 0.08f }, { &presetMenu, 0.5f }, { &nextButton, 0.08f },
                 { &deleteButton, 0.17f } },
               gap);
}

void PresetPanelComponent::buttonClicked (juce::Button* button)
{
    if (button == &saveButton)
    {
        askForNameAndSave();
    }
    else if (button == &previousButton || button == &nextButton)
    {
        juce::StringArray unreadable;
        asOneStep ("Step preset", [this, &unreadable, next = button == &nextButton] {
            if (next)
                presetManager.loadNextPreset (&unreadable);
            else
                presetManager.loadPreviousPreset (&unreadable);
        });
        showSteppedPreset (unreadable);
    }
    else if (button == &deleteButton)
    {
        const auto name = presetManager.currentPreset.toString();

        if (name.isEmpty() || ! presetManager.getUserPresets().contains (name))
            return;

        ask (Question::deleteCurrent, "Delete preset " + name + "?");
    }
}

void PresetPanelComponent::ask (Question which, const juce::String& text)
{
    question = which;
    confirmation.getMessageLabel().setText (text, juce::dontSendNotification);
    confirmation.setVisible (true);
}

void PresetPanelComponent::askForNameAndSave()
{
    const auto pattern = juce::String ("*.") + Service::PresetManager::presetFileExtension;

    // The dialog may answer after the editor has closed.
    fileDialogs.chooseSaveFile (saveDialogTitle, presetManager.getPresetsDirectory(), pattern,
                                [safeThis = juce::Component::SafePointer<PresetPanelComponent> (this)] (
                                    const juce::File& file) {
                                    if (safeThis != nullptr)
                                        safeThis->saveAs (file);
                                });
}

void PresetPanelComponent::saveAs (const juce::File& chosen)
{
    // The file always goes to the preset folder; the name is checked by the
    // preset manager's rules first, so a refusal can say why.
    const auto choice = PresetNaming::forChosenFile (chosen, presetManager.getPresetsDirectory());
    if (choice.problem.isNotEmpty())
    {
        message.show (choice.problem);
        return;
    }
    if (choice.name.isEmpty())
        return; // cancelled

    // A player's preset is never replaced without asking.
    if (presetManager.getUserPresets().contains (choice.name))
    {
        nameToReplace = choice.name;
        ask (Question::replaceExisting, "Replace preset " + choice.name + "?");
        return;
    }
    save (choice.name);
}

void PresetPanelComponent::save (const juce::String& name)
{
    if (! presetManager.savePreset (name))
        message.show ("The preset \"" + name + "\" could not be written to "
                      + presetManager.getPresetsDirectory().getFullPathName());
    refreshPresetList();
}

void PresetPanelComponent::showSteppedPreset (const juce::StringArray& unreadable)
{
    // Stepping goes over presets that cannot be read; the player hears of them.
    if (! unreadable.isEmpty())
        message.show ("The preset \"" + unreadable.joinIntoString ("\", \"") + "\" could not be read");
    showCurrentPreset();
    notifyListeners();
}

void PresetPanelComponent::loadFromMenu (const juce::String& name)
{
    auto loaded = false;
    asOneStep ("Load preset", [this, &name, &loaded] { loaded = presetManager.loadPreset (name); });
    if (! loaded)
        message.show ("The preset \"" + name + "\" could not be read");
    // The menu shows what is current, which a failed load did not change.
    showCurrentPreset();
    notifyListeners();
}

void PresetPanelComponent::comboBoxChanged (juce::ComboBox* comboBox)
{
    if (comboBox != &presetMenu)
        return;

    // The panel's own selections never notify, so this is always the user's choice.
    loadFromMenu (presetMenu.getItemText (presetMenu.getSelectedItemIndex()));
}

void PresetPanelComponent::confirmationCancelled (ConfirmationComponent&)
{
    question = Question::none;
    confirmation.setVisible (false);
}

void PresetPanelComponent::confirmationConfirmed (ConfirmationComponent&)
{
    const auto answered = std::exchange (question, Question::none);
    if (answered == Question::replaceExisting)
    {
        confirmation.setVisible (false);
        save (nameToReplace);
        return;
    }
    if (answered != Question::deleteCurrent)
    {
        confirmation.setVisible (false);
        return;
    }

    const auto name = presetManager.currentPreset.toString();
    presetManager.deletePreset (name);
    confirmation.setVisible (false);
    if (presetManager.getUserPresets().contains (name))
        message.show ("The preset \"" + name + "\" could not be deleted");
    refreshPresetList();
}

void PresetPanelComponent::notifyListeners()
{
    listeners.call ([this] (Listener& l) { l.presetPanelChanged (*this); });
}
} // namespace Gui
