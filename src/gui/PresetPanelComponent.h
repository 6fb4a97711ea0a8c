#pragma once

#include "ConfirmationComponent.h"
#include "FileDialogs.h"
#include "LookAndFeel.h"
#include "MessageStrip.h"
#include "PresetMenu.h"

namespace Service
{
class PresetManager;
}

namespace Vantor
{
class EditHistory;
}

namespace Gui
{
// The preset strip of the editor's header: "Save", "<", the preset menu, ">"
// and "Delete". It drives the preset manager and tells its listeners after
// every load and every rebuild of its menu. The menu always shows the
// preset that is current; what did not work (a preset that could not be
// read, a name that cannot be saved) shows briefly in its message strip.
// "Delete" is offered for user presets only; deleting, and saving over a
// user preset that exists, ask first. Given an edit history, every load is
// one step of it. A marker after the name shows the preset was edited.
class PresetPanelComponent : public juce::Component,
                             private juce::Timer,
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
    // How often the panel looks whether the sound was edited.
    static constexpr int editCheckIntervalMilliseconds = 250;

    PresetPanelComponent (Service::PresetManager& presetManager, FileDialogs& fileDialogs,
                          Vantor::EditHistory* editHistory = nullptr);
    ~PresetPanelComponent() override;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    // Rebuilds the menu from the preset manager and selects the current preset.
    void refreshPresetList();

    // Shows or hides the edited marker; the panel's timer calls it.
    void showWhetherModified();

    // Called by the panel's timer before it looks for edits: the editor hands
    // over what a program change on the audio thread applied meanwhile.
    std::function<void()> beforeEditCheck;

    // Called when the player asks for the MIDI program changes (the
    // preset menu's right-click menu); the editor shows them.
    std::function<void()> onProgramChangesRequested;
    static constexpr const char* programChangesItem = "MIDI program changes...";
    // The preset menu's right-click menu (shown asynchronously).
    juce::PopupMenu makeContextMenu();

    // The preset name a file chosen in the save dialog stands for.
    static juce::String presetNameForFile (const juce::File& file);

    juce::TextButton& getSaveButton() noexcept { return saveButton; }
    juce::TextButton& getDeleteButton() noexcept { return deleteButton; }
    juce::TextButton& getPreviousButton() noexcept { return previousButton; }
    juce::TextButton& getNextButton() noexcept { return nextButton; }
    PresetMenu& getPresetMenu() noexcept { return presetMenu; }
    ConfirmationComponent& getConfirmation() noexcept { return confirmation; }
    MessageStrip& getMessage() noexcept { return message; }

    void resized() override;

private:
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* comboBox) override;
    void confirmationCancelled (ConfirmationComponent&) override;
    void confirmationConfirmed (ConfirmationComponent&) override;

    void valueChanged (juce::Value& value) override;
    void timerCallback() override;

    // What the confirmation strip is asking.
    enum class Question
    {
        none,
        deleteCurrent,
        replaceExisting
    };
    void ask (Question question, const juce::String& text);
    void save (const juce::String& name);
    void asOneStep (const juce::String& name, const std::function<void()>& change);

    void askForNameAndSave();
    void saveAs (const juce::File& chosen);
    void loadFromMenu (const juce::String& name);
    void showSteppedPreset (const juce::StringArray& unreadable);
    void showCurrentPreset();
    void updateDeleteButton();
    void notifyListeners();

    Service::PresetManager& presetManager;
    FileDialogs& fileDialogs;
    Vantor::EditHistory* editHistory;
    FittedHeaderLookAndFeel lookAndFeel;
    juce::TextButton saveButton { "Save" };
    juce::TextButton deleteButton { "Delete" };
    juce::TextButton previousButton { "<" };
    juce::TextButton nextButton { ">" };
    PresetMenu presetMenu;
    ConfirmationComponent confirmation;
    Question question = Question::none;
    juce::String nameToReplace;
    MessageStrip message;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetPanelComponent)
};
} // namespace Gui
