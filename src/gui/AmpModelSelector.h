#pragma once

#include "LookAndFeel.h"
#include "MessageStrip.h"

class AmpProcessor;

namespace Gui
{
class FileDialogs;

// The Amp page's model selector: the name of the model that plays ("Built-in"
// or the file's model) with its gear and author under it, arrows that step
// through the model files beside it, and a menu with the built-in model, the
// files of that folder and "Load model...". It always shows what the amp's
// loader says plays, never what was only asked for: a file that fails leaves
// the old name (the old model keeps playing) and shows the loader's reason in
// its message strip. It polls the loader on a timer; message thread only.
class AmpModelSelector : public juce::Component, private juce::Timer
{
public:
    static constexpr int pollHz = 10;
    static constexpr const char* dialogTitle = "Select an amp model to load...";

    // The menu's item ids; the folder's files follow from firstFileItem on.
    enum MenuItem
    {
        builtInItem = 1,
        loadFileItem = 2,
        firstFileItem = 100
    };

    AmpModelSelector (AmpProcessor& amp, FileDialogs& fileDialogs);
    ~AmpModelSelector() override;

    // Asks the amp for this file (empty: the built-in model).
    void load (const juce::String& path);
    // What the arrows do (direction -1 or 1).
    void step (int direction);
    void chooseFile();
    void menuItemChosen (int itemId);
    // Built afresh on opening: the folder's files as they are now.
    juce::PopupMenu makeMenu();

    // Shows what the loader says plays, and a new problem. The timer calls it.
    void refresh();

    // A preset's or session's model file could not be used and the built-in
    // model plays: the editor also says so where the preset was chosen.
    std::function<void (const juce::String& problem)> onFallBackToBuiltIn;

    const juce::String& getShownName() const noexcept { return shownName; }
    const juce::String& getShownDetail() const noexcept { return shownDetail; }
    juce::TextButton& getNameButton() noexcept { return nameButton; }
    juce::TextButton& getPreviousButton() noexcept { return previousButton; }
    juce::TextButton& getNextButton() noexcept { return nextButton; }
    MessageStrip& getMessage() noexcept { return message; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override { refresh(); }
    // Where the arrows go from: the file asked for last (it may have failed,
    // and the next click goes on from it), else the folder last used.
    juce::String stepOrigin() const;

    AmpProcessor& amp;
    FileDialogs& fileDialogs;
    HeaderLookAndFeel lookAndFeel;
    juce::TextButton nameButton;
    juce::Label detail;
    juce::TextButton previousButton { "<" }, nextButton { ">" };
    MessageStrip message;
    juce::String shownName, shownDetail;
    juce::uint32 problemsSeen = 0;
    juce::File lastFolder;
    juce::StringArray menuFiles;
    juce::Component::SafePointer<AmpModelSelector> self;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmpModelSelector)
};
} // namespace Gui
