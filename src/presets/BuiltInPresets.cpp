#include "BuiltInPresets.h"

#include <array>

#if VANTOR_HAS_BINARY_DATA
 #include "BinaryData.h"
#endif

namespace Service::BuiltInPresets
{
namespace
{
struct Entry
{
    const char* name;
    const char* resourceName;
    int folder; // -1 for the factory list, otherwise the artist folder
};

constexpr int factoryList = -1;

// List order is menu order and stepping order: factory presets first, then
// the artist folders one after the other.
constexpr std::array<Entry, numPresets> entries { {
    { "Default", "Default_preset", factoryList },
    { "Black Crown-ish", "Black_Crownish_preset", factoryList },
    { "Black Metal", "Black_Metal_preset", factoryList },
    { "Da-shuggah", "Dashuggah_preset", factoryList },
    { "Death", "Death_preset", factoryList },
    { "Fit For Chugs", "Fit_For_Chugs_preset", factoryList },
    { "Low Gain Mids", "Low_Gain_Mids_preset", factoryList },
    { "Capt Crunch", "Capt_Crunch_preset", factoryList },
    { "The Howling", "The_Howling_preset", factoryList },
    { "Whoa", "Whoa_preset", factoryList },

    { "Assault & Pepper", "Assault_And_Pepper_preset", 0 },
    { "Chewy Rhythm", "Chewy_Rhythm_preset", 0 },
    { "Lush Chords", "Lush_Chords_preset", 0 },
    { "No Pain, Yes Gain", "No_Pain_Yes_Gain_preset", 0 },
    { "Royalty", "Royalty_preset", 0 },
    { "Smooth Lead", "Smooth_Lead_preset", 0 },
    { "Supercharged", "Supercharged_preset", 0 },
    { "The Sauce", "The_Sauce_preset", 0 },

    { "1920", "NineteenTwenty_preset", 1 },
    { "C0LDHAVEN", "C0LDHAVEN_preset", 1 },
    { "DRVSKFALL", "DRVSKFALL_preset", 1 },
    { "KVLDEN", "KVLDEN_preset", 1 },
    { "MVRKL0W", "MVRKL0W_preset", 1 },
    { "SPVRG0ST", "SPVRG0ST_preset", 1 },
    { "GRVND", "GRVND_preset", 1 },

    { "LEAD", "LEAD_preset", 2 },
    { "RHYTHM 1", "RHYTHM_1_preset", 2 },
    { "RHYTHM 2", "RHYTHM_2_preset", 2 },
    { "Western Crunch", "Western_Crunch_preset", 2 },

    { "Must Destroy", "Must_Destroy_preset", 3 },
    { "Must Mellow", "Must_Mellow_preset", 3 },
    { "Must Riff", "Must_Riff_preset", 3 },
} };

constexpr std::array<const char*, numArtistFolders> folderDisplayNames {
    "Odran Vell", "Hakon Brevik", "Teodor Lusk", "Casimir Holt (brambleworth)"
};

juce::StringArray namesInList (int list)
{
    juce::StringArray names;
    for (const auto& entry : entries)
        if (entry.folder == list)
            names.add (entry.name);
    return names;
}
} // namespace

juce::StringArray getFactoryNames()
{
    return namesInList (factoryList);
}

juce::StringArray getArtistFolderNames (int folder)
{
    if (folder < 0 || folder >= numArtistFolders)
        return {};
    return namesInList (folder);
}

juce::StringArray getArtistFolderDisplayNames()
{
    juce::StringArray names;
    for (const auto* name : folderDisplayNames)
        names.add (name);
    return names;
}

juce::String getResourceName (const juce::String& presetName)
{
    for (const auto& entry : entries)
        if (presetName == entry.name)
            return entry.resourceName;
    return {};
}

juce::String getDocumentText (const juce::String& presetName)
{
    const auto resourceName = getResourceName (presetName);
    if (resourceName.isEmpty())
        return {};

#if VANTOR_HAS_BINARY_DATA
    int size = 0;
    if (const auto* data = BinaryData::getNamedResource (resourceName.toRawUTF8(), size); data != nullptr && size > 0)
        return juce::String::fromUTF8 (data, size);
#endif
    return {};
}
} // namespace Service::BuiltInPresets
