#include "ModelSelection.h"

namespace Gui
{
namespace
{
int wrapped (int index, int count) noexcept
{
    return ((index % count) + count) % count;
}
} // namespace

bool ModelSelection::hasModelExtension (const juce::String& path)
{
    const auto extension = juce::File::createFileWithoutCheckingPath (path).getFileExtension().toLowerCase();
    return extension == ".nam" || extension == ".json";
}

bool ModelSelection::isModelFile (const juce::File& file)
{
    return hasModelExtension (file.getFullPathName()) && file.existsAsFile();
}

juce::StringArray ModelSelection::modelFilesIn (const juce::File& folder)
{
    juce::StringArray paths;
    if (! folder.isDirectory())
        return paths;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        if (isModelFile (entry.getFile()))
            paths.add (entry.getFile().getFullPathName());
    paths.sortNatural();
    return paths;
}

juce::String ModelSelection::step (const juce::String& fromPath, const juce::File& folderWhenBuiltIn, int direction)
{
    const auto forward = direction >= 0;
    if (fromPath.isEmpty() || ! juce::File::isAbsolutePath (fromPath))
    {
        const auto files = modelFilesIn (folderWhenBuiltIn);
        if (files.isEmpty())
            return {};
        return forward ? files[0] : files[files.size() - 1];
    }

    const juce::File from (fromPath);
    const auto files = modelFilesIn (from.getParentDirectory());
    if (files.isEmpty())
        return {};

    const auto at = files.indexOf (from.getFullPathName());
    if (at >= 0)
        return files[wrapped (at + (forward ? 1 : -1), files.size())];

    // The file has gone (or is no model): the arrows go on from where its
    // name would sort.
    int firstAfter = 0;
    while (firstAfter < files.size() && files[firstAfter].compareNatural (from.getFullPathName()) < 0)
        ++firstAfter;
    return files[wrapped (forward ? firstAfter : firstAfter - 1, files.size())];
}

ModelSelection::Shown ModelSelection::describe (const UserModelLoader::Status& playing)
{
    if (playing.playsBuiltIn())
        return { builtInName, "Vantor's own amp", "The amp's built-in model plays" };

    Shown shown;
    shown.name = playing.name.isNotEmpty()
                     ? playing.name
                     : juce::File::createFileWithoutCheckingPath (playing.path).getFileNameWithoutExtension();
    if (playing.gear.isNotEmpty() && playing.author.isNotEmpty())
        shown.detail = playing.gear + " - by " + playing.author;
    else if (playing.gear.isNotEmpty())
        shown.detail = playing.gear;
    else if (playing.author.isNotEmpty())
        shown.detail = "by " + playing.author;
    else
        shown.detail = playing.architecture;
    // The file may be gone: the session's own copy plays, under its name.
    shown.tooltip = playing.playsEmbeddedCopy ? playing.path + " (the copy stored with the session plays)" : playing.path;
    return shown;
}
} // namespace Gui
