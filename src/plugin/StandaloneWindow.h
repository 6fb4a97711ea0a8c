#pragma once

#include <optional>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

// The plug-in's entry point (PluginEntry.cpp), which the framework's player creates.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "gui/MainEditor.h"

// The standalone program's window: the framework's, with a maximise button,
// the editor's size and page kept in the program's settings, and the banner
// shown while the input is muted saying how to unmute it.
class StandaloneWindow : public juce::StandaloneFilterWindow
{
public:
    static constexpr const char* inputMutedText =
        "Input muted to avoid feedback. With headphones on, unmute it in Settings...";

    StandaloneWindow (const juce::String& title, juce::PropertySet* settings);
    ~StandaloneWindow() override;

    // Grows the editor to the largest size the screen holds (within its own
    // limits), and back to where it was on the next press.
    void maximiseButtonPressed() override;

    // Gives the editor the keyboard, so undo and redo keys work before the
    // first click; the window must be on the screen.
    void focusEditor();

private:
    struct Placement
    {
        juce::Point<int> position;
        int editorWidth, editorHeight;
    };
    std::optional<Placement> beforeMaximised;

    void childrenChanged() override;
    void restoreEditorView();
    // The widest editor the window's screen holds with this window's frame,
    // or 0 when there is no screen.
    int getLargestEditorWidthOnScreen (const Gui::MainEditor& editor) const;
    void keepOnScreen();
    void storeEditorView();
    void rewordInputMutedBanner();
};
