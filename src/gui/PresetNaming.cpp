#include "PresetNaming.h"
#include "presets/PresetManager.h"

namespace Gui::PresetNaming
{
juce::String problemWith (const juce::String& name)
{
    using Service::PresetManager;

    if (name.isEmpty())
        return "A preset needs a name";
    if (PresetManager::getFactoryPresets().contains (name) || PresetManager::getArtistPresets().contains (name))
        return "\"" + name + "\" is a built-in preset: save under another name";
    if (! PresetManager::isUsableUserPresetName (name))
        return "\"" + name + "\" cannot be a preset name: leave out / \\ < > : \" | ? * and control characters";
    return {};
}

juce::String nameForFile (const juce::File& file)
{
    if (file == juce::File())
        return {};

    return file.hasFileExtension (Service::PresetManager::presetFileExtension) ? file.getFileNameWithoutExtension()
                                                                                : file.getFileName();
}

Choice forChosenFile (const juce::File& chosen, const juce::File& presetsFolder)
{
    if (chosen == juce::File())
        return {};

    auto name = nameForFile (chosen);

    // Inside the folder, the folders below it are part of the name.
    if (presetsFolder != juce::File() && chosen.isAChildOf (presetsFolder) && chosen.getParentDirectory() != presetsFolder)
    {
        const auto extension = juce::String (".") + Service::PresetManager::presetFileExtension;
        name = chosen.getRelativePathFrom (presetsFolder);
        if (name.endsWith (extension))
            name = name.dropLastCharacters (extension.length());
    }

    if (auto problem = problemWith (name); problem.isNotEmpty())
        return { {}, problem };
    return { name, {} };
}
} // namespace Gui::PresetNaming
