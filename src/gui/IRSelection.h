#pragma once

#include <juce_core/juce_core.h>

#include "stages/cabinet/IRCatalogue.h"

namespace Gui
{
// What one cabinet panel has chosen and shows, without the panel: the last
// built-in choice, the external file in use with the WAV files beside it,
// what the menu's external entry reads, where the arrows lead, and what a
// menu change asks the panel to do. Choices are catalogue indices.
class IRSelection
{
public:
    static constexpr const char* placeholderText = "<No Selected External IR>";

    explicit IRSelection (int initialChoice) noexcept;

    // The file's name as shown in the menu, for paths of any platform.
    static juce::String displayNameForPath (const juce::String& fullPath);
    static bool namesExistingFile (const juce::String& fullPath);

    // Shows this file and lists its folder's WAV files for the arrows; an
    // empty path goes back to the last built-in choice.
    void showExternalFile (const juce::String& fullPath);
    void clearExternalFile() { showExternalFile ({}); }

    // The text of the menu's external entry: the file's name, or the placeholder.
    juce::String getExternalEntryText() const;
    bool showsExternalFile() const noexcept { return currentExternalPath.isNotEmpty(); }

    enum class MenuAction
    {
        nothing,
        playBuiltIn,    // a built-in entry: it plays at once, an external file in use is let go
        showStoredFile, // automation, a preset or a session chose an external entry: keep the file in use
        askForFile      // the player chose an external entry: open the file chooser
    };

    // The menu now shows this choice (-1 for none). setFromOutside: a host,
    // preset or session moved it, not the player.
    MenuAction menuChanged (int choice, bool setFromOutside);

    // Where an arrow leads from the choice the menu shows: through the files
    // beside the external file in use, else through the built-in list.
    struct Step
    {
        juce::String file; // set when stepping through files
        int choice = -1;   // set when stepping through the menu
    };
    Step step (int direction, int shownChoice) const;

    // The file chooser closed with this file (empty: cancelled). Returns the
    // file to show: the chosen one, else the one still in use, else none.
    static juce::String fileAfterChooser (const juce::String& chosenPath, const juce::String& storedPath);

    // What the cabinet says this side plays after a reload, and what the
    // panel is to do about it, so the panel always shows what plays.
    struct Playing
    {
        juce::String externalPath;          // the file that plays, or empty
        int builtInChoice = -1;             // the built-in entry that plays when no file does, or -1
        juce::String problem;               // the latest trouble with the side's files
        juce::uint32 problemCount = 0;      // grows with every problem met
        bool newerPathWaiting = false;      // a newer choice is still being read
    };

    struct Shown
    {
        bool showFile = false;  // show the external file in use (getCurrentExternalPath)
        int selectChoice = -1;  // select this built-in entry in the menu, or -1 to leave the menu
        juce::String message;   // a problem not shown before, or empty
    };

    // shownChoice: the entry the menu shows now (-1 for none).
    Shown showPlaying (const Playing& playing, int shownChoice);

    int getLastBuiltInChoice() const noexcept { return lastBuiltInChoice; }
    const juce::String& getCurrentExternalPath() const noexcept { return currentExternalPath; }
    const juce::StringArray& getSiblingFiles() const noexcept { return siblingFiles; }

private:
    int lastBuiltInChoice = 0;
    juce::String currentExternalPath;
    juce::StringArray siblingFiles;
    juce::uint32 problemsShown = 0;
};
} // namespace Gui
