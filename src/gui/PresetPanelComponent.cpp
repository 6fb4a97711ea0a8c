#include "PresetPanelComponent.h"
#include "presets/BuiltInPresets.h"
#include "presets/PresetManager.h"

namespace Gui
{
PresetPanelComponent::PresetPanelComponent (Service::PresetManager& manager, FileDialogs& dialogs)
    : presetManager (manager), fileDialogs (dialogs)
{
    for (auto* button : { &saveButton, &deleteButton, &previousButton, &nextButton })
    {
        button->setLookAndFeel (&lookAndFeel);
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (*button);
        button->addListener (this);
    }

    confirmation.addListener (this);
    confirmation.setAlwaysOnTop (true);
    addChildComponent (confirmation);

    presetMenu.setLookAndFeel (&lookAndFeel);
    presetMenu.setTextWhenNothingSelected ("No Preset Selected");
    presetMenu.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (presetMenu);
    presetMenu.addListener (this);

    refreshPresetList();
}

PresetPanelComponent::~PresetPanelComponent()
{
    presetMenu.removeListener (this);
    presetMenu.setLookAndFeel (nullptr);
    confirmation.removeListener (this);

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

    const auto current = presetManager.currentPreset.toString();
    presetMenu.setSelectedItemIndex (current.isEmpty() ? -1 : presetManager.getAllPresets().indexOf (current),
                                     juce::dontSendNotification);
    notifyListeners();
}

juce::String PresetPanelComponent::presetNameForFile (const juce::File& file)
{
    if (file == juce::File())
        return {};

    // Only our own extension is cut off: "My.Tone" typed without it stays "My.Tone".
    return file.hasFileExtension (Service::PresetManager::presetFileExtension) ? file.getFileNameWithoutExtension()
                                                                                : file.getFileName();
}

void PresetPanelComponent::resized()
{
    const auto width = juce::jmax (0, getWidth() - 8);
    const auto height = juce::jmax (0, getHeight() - 8);
    const auto buttonHeight = juce::jmax (0, height - 8);

    confirmation.setBounds (4, 4, width, height);

    const auto saveWidth = juce::jmin (width, (int) ((float) width * 0.2f));
    saveButton.setBounds (8, 8, juce::jmax (0, saveWidth - 8), buttonHeight);

    const auto arrowShare = (int) ((float) width * 0.1f);
    const auto previousWidth = juce::jmin (width - saveWidth, arrowShare);
    previousButton.setBounds (saveWidth + 8, 8, juce::jmax (0, previousWidth - 8), buttonHeight);

    auto rest = width - saveWidth - previousWidth;
    const auto menuWidth = juce::jmin (rest, (int) ((float) width * 0.4f));
    presetMenu.setBounds (saveWidth + previousWidth + 8, 8, juce::jmax (0, menuWidth - 8), buttonHeight);

    const auto x = saveWidth + previousWidth + menuWidth + 8;
    rest -= menuWidth;
    const auto nextWidth = juce::jmin (rest, arrowShare);
    nextButton.setBounds (x, 8, juce::jmax (0, nextWidth - 8), buttonHeight);
    deleteButton.setBounds (x + nextWidth, 8, juce::jmax (0, rest - nextWidth - 8), buttonHeight);
}

void PresetPanelComponent::buttonClicked (juce::Button* button)
{
    if (button == &saveButton)
    {
        askForNameAndSave();
    }
    else if (button == &previousButton)
    {
        showLoadedPreset (presetManager.loadPreviousPreset());
    }
    else if (button == &nextButton)
    {
        showLoadedPreset (presetManager.loadNextPreset());
    }
    else if (button == &deleteButton)
    {
        const auto name = presetManager.currentPreset.toString();

        if (name.isEmpty())
            return;

        confirmation.getMessageLabel().setText ("Delete preset " + name + "?", juce::dontSendNotification);
        confirmation.setVisible (true);
    }
}

void PresetPanelComponent::askForNameAndSave()
{
    const auto pattern = juce::String ("*.") + Service::PresetManager::presetFileExtension;

    // The dialog may answer after the editor has closed.
    fileDialogs.chooseSaveFile (saveDialogTitle, presetManager.getPresetsDirectory(), pattern,
                                [safeThis = juce::Component::SafePointer<PresetPanelComponent> (this)] (
                                    const juce::File& file) {
                                    if (safeThis == nullptr)
                                        return;

                                    // Only the name counts: the file always goes to the preset folder.
                                    safeThis->presetManager.savePreset (presetNameForFile (file));
                                    safeThis->refreshPresetList();
                                });
}

void PresetPanelComponent::showLoadedPreset (int index)
{
    presetMenu.setSelectedItemIndex (index, juce::dontSendNotification);
    notifyListeners();
}

void PresetPanelComponent::comboBoxChanged (juce::ComboBox* comboBox)
{
    if (comboBox != &presetMenu)
        return;

    // The panel's own selections never notify, so this is always the user's choice.
    presetManager.loadPreset (presetMenu.getItemText (presetMenu.getSelectedItemIndex()));
    notifyListeners();
}

void PresetPanelComponent::confirmationCancelled (ConfirmationComponent&)
{
    confirmation.setVisible (false);
}

void PresetPanelComponent::confirmationConfirmed (ConfirmationComponent&)
{
    presetManager.deletePreset (presetManager.currentPreset.toString());
    refreshPresetList();
    confirmation.setVisible (false);
}

void PresetPanelComponent::notifyListeners()
{
    listeners.call ([this] (Listener& l) { l.presetPanelChanged (*this); });
}
} // namespace Gui
