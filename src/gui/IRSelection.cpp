#include "IRSelection.h"

namespace Gui
{
namespace
{
// juce::File insists on absolute paths; anything else (a path written on
// another platform, say) names no file here.
juce::File fileForPath (const juce::String& fullPath)
{
    return juce::File::isAbsolutePath (fullPath) ? juce::File (fullPath) : juce::File();
}
} // namespace

IRSelection::IRSelection (int initialChoice) noexcept
    : lastBuiltInChoice (initialChoice)
{
}

juce::String IRSelection::displayNameForPath (const juce::String& fullPath)
{
    if (juce::File::isAbsolutePath (fullPath))
        return juce::File (fullPath).getFileName();

    // A path from another platform: its last element, whichever separator it uses.
    return fullPath.fromLastOccurrenceOf ("\\", false, false).fromLastOccurrenceOf ("/", false, false);
}

bool IRSelection::namesExistingFile (const juce::String& fullPath)
{
    return fullPath.isNotEmpty() && fileForPath (fullPath).existsAsFile();
}

void IRSelection::showExternalFile (const juce::String& fullPath)
{
    currentExternalPath = fullPath;

    if (fullPath.isEmpty())
        return;

    siblingFiles.clearQuick();
    const auto file = fileForPath (fullPath);

    if (file == juce::File())
        return;

    for (const auto& sibling : file.getParentDirectory().findChildFiles (
             juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*.wav"))
        siblingFiles.add (sibling.getFullPathName());

    // Stepping must not depend on the order the file system lists its entries.
    siblingFiles.sortNatural();

    if (file.existsAsFile() && ! siblingFiles.contains (fullPath))
        siblingFiles.add (fullPath);
}

juce::String IRSelection::getExternalEntryText() const
{
    return showsExternalFile() ? displayNameForPath (currentExternalPath) : juce::String (placeholderText);
}

IRSelection::MenuAction IRSelection::menuChanged (int choice, bool setFromOutside)
{
    if (choice < 0)
        return MenuAction::nothing;

    // Told apart by position, not by text: the external entry may be showing a file name.
    if (IRCatalogue::isBuiltIn (choice))
    {
        siblingFiles.clear();
        currentExternalPath = {};
        lastBuiltInChoice = choice;
        return MenuAction::playBuiltIn;
    }

    // Automation, a preset or a restored session never opens a dialog.
    return setFromOutside ? MenuAction::showStoredFile : MenuAction::askForFile;
}

IRSelection::Step IRSelection::step (int direction, int shownChoice) const
{
    if (currentExternalPath.isNotEmpty() && siblingFiles.contains (currentExternalPath))
    {
        const auto count = siblingFiles.size();
        const auto position = siblingFiles.indexOf (currentExternalPath);
        return { siblingFiles[(position + direction + count) % count], -1 };
    }

    constexpr auto lastBuiltIn = IRCatalogue::numBuiltIn - 1;

    if (direction < 0)
        return { {}, shownChoice > 0 ? shownChoice - 1 : lastBuiltIn };

    const auto wrapsAround = shownChoice < 0 || shownChoice == lastBuiltIn || shownChoice + 1 >= IRCatalogue::numChoices;
    return { {}, wrapsAround ? 0 : shownChoice + 1 };
}

juce::String IRSelection::fileAfterChooser (const juce::String& chosenPath, const juce::String& storedPath)
{
    if (chosenPath.isNotEmpty())
        return chosenPath;
    return namesExistingFile (storedPath) ? storedPath : juce::String();
}

IRSelection::Shown IRSelection::showPlaying (const Playing& playing, int shownChoice)
{
    Shown shown;

    // Each problem is shown once, however often the panel hears of it.
    if (playing.problemCount != problemsShown)
    {
        problemsShown = playing.problemCount;
        shown.message = playing.problem;
    }

    // What plays now is about to be replaced by the panel's newer choice
    // (clicked while the last one loaded): moving back to it would undo the
    // click, and the next step would start from the wrong file.
    if (playing.newerPathWaiting)
    {
        shown.showFile = currentExternalPath.isNotEmpty();
        return shown;
    }

    if (playing.externalPath.isNotEmpty())
    {
        if (playing.externalPath != currentExternalPath)
            showExternalFile (playing.externalPath);
        shown.showFile = true;
        return shown;
    }

    if (! IRCatalogue::isBuiltIn (playing.builtInChoice))
        return shown; // nothing plays yet

    siblingFiles.clear();
    currentExternalPath = {};
    lastBuiltInChoice = playing.builtInChoice;
    // A menu on an external entry moves to the built-in that plays; one on
    // another built-in entry has a reload on its way that will play it.
    if (! IRCatalogue::isBuiltIn (shownChoice))
        shown.selectChoice = playing.builtInChoice;
    return shown;
}
} // namespace Gui
