#include "InputLevelSetting.h"

#include "ProgramChangeMap.h"
#include "stages/models/UserModelLoader.h"

std::optional<double> InputLevelSetting::read (const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
        return std::nullopt;
    juce::PropertiesFile settings (file, ProgramChangeMap::getSettingsOptions());
    const auto text = settings.getValue (key).trim();
    // Only a plain number: a stray word must not read as 0 dBu.
    if (text.isEmpty() || ! text.containsOnly ("+-.0123456789"))
        return std::nullopt;
    return UserModelLoader::checkedInterfaceLevel (text.getDoubleValue());
}

void InputLevelSetting::write (const juce::File& file, std::optional<double> dbuAt0dBFS)
{
    juce::PropertiesFile settings (file, ProgramChangeMap::getSettingsOptions());
    if (dbuAt0dBFS.has_value())
        settings.setValue (key, *dbuAt0dBFS);
    else
        settings.removeValue (key);
    settings.saveIfNeeded();
}
