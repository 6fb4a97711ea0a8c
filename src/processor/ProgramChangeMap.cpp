#include "ProgramChangeMap.h"

namespace
{
juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Vantor";
    options.folderName = "Quillon Audio";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}
} // namespace

juce::PropertiesFile::Options ProgramChangeMap::getSettingsOptions()
{
    return settingsOptions();
}

juce::File ProgramChangeMap::getDefaultFile()
{
    return settingsOptions().getDefaultFile();
}

ProgramChangeMap ProgramChangeMap::read (const juce::File& file)
{
    ProgramChangeMap map;
    if (file == juce::File() || ! file.existsAsFile())
        return map;

    juce::PropertiesFile settings (file, settingsOptions());
    const auto storedChannel = settings.getIntValue (channelKey, omniChannel);
    map.channel = juce::isPositiveAndNotGreaterThan (storedChannel, 16) ? storedChannel : omniChannel;
    for (int program = 0; program < numPrograms; ++program)
        map.presetNames[(size_t) program] = settings.getValue (programKeyPrefix + juce::String (program));
    return map;
}

void ProgramChangeMap::write (const juce::File& file) const
{
    juce::PropertiesFile settings (file, settingsOptions());
    settings.setValue (channelKey, channel);
    for (int program = 0; program < numPrograms; ++program)
    {
        const auto key = programKeyPrefix + juce::String (program);
        if (presetNames[(size_t) program].isEmpty())
            settings.removeValue (key);
        else
            settings.setValue (key, presetNames[(size_t) program]);
    }
    settings.saveIfNeeded();
}

std::array<int, ProgramChangeMap::numPrograms> ProgramChangeMap::resolve (const juce::StringArray& presetList) const
{
    std::array<int, numPrograms> indices {};
    for (int program = 0; program < numPrograms; ++program)
    {
        const auto& name = presetNames[(size_t) program];
        if (name.isNotEmpty())
            indices[(size_t) program] = presetList.indexOf (name);
        else
            indices[(size_t) program] = program < presetList.size() ? program : -1;
    }
    return indices;
}
