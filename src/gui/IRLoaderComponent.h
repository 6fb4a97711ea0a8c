#pragma once

#include <atomic>

#include "LookAndFeel.h"
#include "ParameterControls.h"
#include "IRSelection.h"
#include "MessageStrip.h"
#include "ToggleControls.h"
#include "stages/cabinet/ImpulseResponseProcessor.h"


namespace Gui
{
class FileDialogs;

// One cabinet path's panel: the grouped menu of built-in responses with an
// entry for an external file, arrows that step through the built-in list (or
// through the WAV files next to the loaded external file), the level knob and
// the polarity and on switches. What is chosen and where the arrows lead is
// decided by its IRSelection; the panel shows it and runs the file chooser.
// Message thread only, except the parameter listener.
class IRLoaderComponent : public juce::Component,
                          public ImpulseResponseProcessor::Listener,
                          private juce::ComboBox::Listener,
                          private juce::Button::Listener,
                          private juce::AudioProcessorParameter::Listener
{
public:
    enum Side
    {
        leftSide = 0,
        rightSide = 1
    };

    static constexpr const char* placeholderText = IRSelection::placeholderText;
    static constexpr const char* dialogTitle = "Select impulse response to load...";

    IRLoaderComponent (ImpulseResponseProcessor& cabinet, juce::AudioProcessorEditor& editor,
                       const IRParameters& parameters, Side side, FileDialogs& fileDialogs);
    ~IRLoaderComponent() override;

    // Shows the file and hands it to the cabinet; an empty path goes back to
    // the last built-in entry.
    void setExternalIR (const juce::String& fullPath);

    // The cabinet calls these on the message thread when a stored session
    // names an external file (it posts them there from a host's thread).
    void leftExternalIRChanged (ImpulseResponseProcessor& source, juce::String path) override;
    void rightExternalIRChanged (ImpulseResponseProcessor& source, juce::String path) override;
    // After every reload that changed what this side plays: the panel shows
    // it, and what went wrong with a file in its message strip.
    void impulseResponseStatusChanged (ImpulseResponseProcessor& source, bool leftSide) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The panel's design grid; it scales with the panel.
    static constexpr float designWidth = 272.0f;
    static constexpr float designHeight = 224.0f;

    // The file's name as shown in the menu, for paths of any platform.
    static juce::String displayNameForPath (const juce::String& fullPath) { return IRSelection::displayNameForPath (fullPath); }

    // What the arrows do (direction -1 or 1): through the files beside the
    // one in use, else through the built-in list.
    void step (int direction);

    AttachedCombo::ComboWithItems& getMenu() noexcept { return menu.getCombo(); }
    juce::TextButton& getPreviousButton() noexcept { return previousButton; }
    juce::TextButton& getNextButton() noexcept { return nextButton; }
    AttachedSlider& getLevelKnob() noexcept { return level; }
    AttachedFilmstripOnOffButton& getPolaritySwitch() noexcept { return polaritySwitch; }
    AttachedFilmstripOnOffButton& getOnSwitch() noexcept { return onSwitch; }
    juce::Label& getTitle() noexcept { return title; }
    MessageStrip& getMessage() noexcept { return message; }
    const juce::StringArray& getSiblingFiles() const noexcept { return selection.getSiblingFiles(); }
    const juce::String& getCurrentExternalPath() const noexcept { return selection.getCurrentExternalPath(); }
    int getLastBuiltInIndex() const noexcept { return selection.getLastBuiltInChoice(); }

private:
    void comboBoxChanged (juce::ComboBox* comboBox) override;
    void buttonClicked (juce::Button* button) override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    void chooseExternalFile();
    void showExternalIRFromSession (const juce::String& path);
    void showWhatPlays();
    void selectItemAsync (int itemIndex);
    void showExternalEntryText (bool select);

    juce::String getStoredExternalPath() const;
    void setStoredExternalPath (const juce::String& path);
    bool hasUsableExternalFile() const;

    juce::Image polarityStrip, onOffStrip;
    ImpulseResponseProcessor& cabinet;
    FileDialogs& fileDialogs;
    juce::RangedAudioParameter& indexParameter;
    HeaderLookAndFeel lookAndFeel;
    juce::Label title, polarityCaption, onCaption;
    AttachedFilmstripOnOffButton onSwitch;
    AttachedFilmstripOnOffButton polaritySwitch;
    AttachedCombo menu;
    AttachedSlider level;
    juce::TextButton previousButton { "<" }, nextButton { ">" };
    MessageStrip message;
    const Side side;
    IRSelection selection;
    // Made on the message thread, copied by callbacks from any thread.
    juce::Component::SafePointer<IRLoaderComponent> self;

    // A menu change that a host, preset or restored session made through the
    // index parameter, as opposed to the player's own choice: the index it set,
    // or -1. Written from any thread by the parameter listener.
    std::atomic<int> indexSetFromOutside { -1 };
    std::atomic<bool> ownGestureInProgress { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IRLoaderComponent)
};
} // namespace Gui
