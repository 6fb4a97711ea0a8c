#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Gui
{
// The two file dialogs of the editor, asynchronous, so that tests can answer
// them and no caller ever blocks the message thread. The callback receives the
// chosen file, or a default-constructed File when the user cancelled.
class FileDialogs
{
public:
    using Completion = std::function<void (const juce::File&)>;

    virtual ~FileDialogs() = default;

    virtual void chooseSaveFile (const juce::String& title, const juce::File& initialLocation,
                                 const juce::String& pattern, Completion onComplete) = 0;
    virtual void chooseOpenFile (const juce::String& title, const juce::File& initialLocation,
                                 const juce::String& pattern, Completion onComplete) = 0;
};

// The operating system's own dialogs. At most one of each kind is open: a new
// request replaces the previous chooser, whose callback is then dropped.
// Destroying this object closes any open dialog without calling back.
class NativeFileDialogs : public FileDialogs
{
public:
    void chooseSaveFile (const juce::String& title, const juce::File& initialLocation, const juce::String& pattern,
                         Completion onComplete) override;
    void chooseOpenFile (const juce::String& title, const juce::File& initialLocation, const juce::String& pattern,
                         Completion onComplete) override;

private:
    static void launch (std::unique_ptr<juce::FileChooser>& slot, const juce::String& title,
                        const juce::File& initialLocation, const juce::String& pattern, int flags,
                        Completion onComplete);

    std::unique_ptr<juce::FileChooser> saveChooser;
    std::unique_ptr<juce::FileChooser> openChooser;
};
} // namespace Gui
