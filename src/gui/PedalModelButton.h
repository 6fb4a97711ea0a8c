#pragma once

#include "MessageStrip.h"
#include "stages/models/UserModelLoader.h"

namespace Gui
{
class FileDialogs;

// The Faux-tin's model: a small button naming what plays (the built-in
// model, or the loaded capture's name) whose menu goes back to the built-in
// model or loads a pedal model file. A file the loader refused shows its
// reason in the strip under the button; the pedal plays on as before. The
// loader works on the shared worker, so what the button shows is polled.
// Message thread only.
class PedalModelButton : public juce::Component, private juce::Timer
{
public:
    static constexpr const char* builtInText = "Built-in";
    static constexpr const char* dialogTitle = "Select pedal model to load...";
    static constexpr const char* filePattern = "*.nam;*.json";
    static constexpr int pollMilliseconds = 200;

    enum MenuItem
    {
        builtInItem = 1,
        loadItem = 2
    };

    PedalModelButton (UserModelLoader& loader, FileDialogs& fileDialogs);
    ~PedalModelButton() override;

    // What a menu item does (the menu's callback; tests call it directly).
    void choose (int item);
    // Shows what plays now and the reason for a file refused since last time.
    void refresh();

    void resized() override;

    juce::TextButton& getButton() noexcept { return button; }
    MessageStrip& getMessageStrip() noexcept { return message; }

private:
    void timerCallback() override { refresh(); }
    void showMenu();

    UserModelLoader& loader;
    FileDialogs& fileDialogs;
    juce::TextButton button;
    MessageStrip message;
    juce::uint32 problemsShown = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PedalModelButton)
};
} // namespace Gui
