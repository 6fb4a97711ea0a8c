#pragma once

#include "ConfirmationComponent.h"
#include "FileDialogs.h"
#include "LookAndFeel.h"
#include "MessageStrip.h"

namespace Service
{
class PresetManager;
}

namespace Gui
{
// The preset strip of the editor's header: "Save", "<", the preset menu, ">"
// and "Delete". It drives the preset manager and tells its listeners after
// every load and every rebuild of its menu. The menu always shows the
// preset that is current; what did not work (a preset that could not be
// read, a name that cannot be saved) shows briefly in its message strip.
// "Delete" is offered for user presets only.
class PresetPanelComponent : public juce::Component,
                             private juce::Button::Listener,
                             private juce::ComboBox::Listener,
                             private juce::Value::Listener,
                             private ConfirmationComponent::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void presetPanelChanged (PresetPanelComponent& panel) = 0;
    };

    static constexpr const char* factoryHeading = "Factory Presets";
    static constexpr const char* artistHeading = "Artist Pesets";
    static constexpr const char* userHeading = "User Presets";
    static constexpr const char* saveDialogTitle = "Please enter the name of the preset to save";

    PresetPanelComponent (Service::PresetManager& presetManager, FileDialogs& fileDialogs);
    ~PresetPanelComponent() override;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    // Rebuilds the menu from the preset manager and selects the current preset.
    void refreshPresetList();

    // The preset name a file chosen in the save dialog stands for.
    static juce::String presetNameForFile (const juce::File& file);

    juce::TextButton& getSaveButton() noexcept { return saveButton; }
    juce::TextButton& getDeleteButton() noexcept { return deleteButton; }
    juce::TextButton& getPreviousButton() noexcept { return previousButton; }
    juce::TextButton& getNextButton() noexcept { return nextButton; }
    juce::ComboBox& getPresetMenu() noexcept { return presetMenu; }
    ConfirmationComponent& getConfirmation() noexcept { return confirmation; }
    MessageStrip& getMessage() noexcept { return message; }

    void resized() override;

private:
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* comboBox) override;
    void confirmationCancelled (ConfirmationComponent&) override;
    void confirmationConfirmed (ConfirmationComponent&) override;

    void valueChanged (juce::Value& value) override;

    void askForNameAndSave();
    void saveAs (const juce::File& chosen);
    void loadFromMenu (const juce::String& name);
    void showSteppedPreset (const juce::StringArray& unreadable);
    void showCurrentPreset();
    void updateDeleteButton();
    void notifyListeners();

    Service::PresetManager& presetManager;
    FileDialogs& fileDialogs;
    HeaderLookAndFeel lookAndFeel;
    juce::TextButton saveButton { "Save" };
    juce::TextButton deleteButton { "Delete" };
    juce::TextButton previousButton { "<" };
    juce::TextButton nextButton { ">" };
    juce::ComboBox presetMenu;
    ConfirmationComponent confirmation;
    MessageStrip message;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetPanelComponent)
};
} // namespace Gui
