#include "IRCatalogue.h"

namespace IRCatalogue
{
namespace
{
struct Entry
{
    const char* displayName;
    const char* fileName;
};

constexpr Entry entries[] = {
    { "WattAReign", "WattAReign.wav" },
    { "AmpocalypseNow", "AmpocalypseNow.wav" },
    { "AmpsolutelyFabulous", "AmpsolutelyFabulous.wav" },
    { "Cab-inFever", "Cab-inFever.wav" },
    { "Cab-oodleOfFun", "Cab-oodleOfFun.wav" },
    { "FretNotMyFriend", "FretNotMyFriend.wav" },
    { "GraveyardGiggles", "GraveyardGiggles.wav" },
    { "MarshmallowMauler", "MarshmallowMauler.wav" },
    { "OhmSweetOhm", "OhmSweetOhm.wav" },
    { "PickOfTheLitter", "PickOfTheLitter.wav" },
    { "SoundsLikeAPlan", "SoundsLikeAPlan.wav" },
    { "StringsAndZings", "StringsAndZings.wav" },
    { "StringsAttached", "StringsAttached.wav" },
    { "StrummingShenanigans", "StrummingShenanigans.wav" },
    { "ThroneRoomTones", "ThroneRoomTones.wav" },
    { "Brasco - Chainsaw Bliss", "BrascoChainsawBliss.wav" },
    { "Kestrel - Mix Modern", "KL_MIX_Modern.wav" },
    { "Downtuned - Gonnojira", "TD_DT_Gonnojira.wav" },
    { "Rhythm - Bald Beauty", "TD_RH_BaldBeauty.wav" },
    { "<No Selected External IR>", "selected external" },
    { "Load External IR...", "load external" },
};

static_assert (std::size (entries) == numChoices);

constexpr int firstTessalyEntry = 15;

juce::StringArray displayNames (int first, int end)
{
    juce::StringArray names;
    for (int i = first; i < end; ++i)
        names.add (entries[i].displayName);
    return names;
}
} // namespace

GroupRange getGroup (Group group) noexcept
{
    switch (group)
    {
        case Group::rookery: return { "Rookery IRs", 0, firstTessalyEntry };
        case Group::tessaly: return { "Tessaly Digital IRs", firstTessalyEntry, numBuiltIn };
        case Group::external: break;
    }
    return { "External IRs", numBuiltIn, numChoices };
}

juce::StringArray getDisplayNames() { return displayNames (0, numChoices); }

juce::StringArray getDisplayNames (Group group)
{
    const auto range = getGroup (group);
    return displayNames (range.first, range.end);
}

juce::StringArray getFileNames()
{
    juce::StringArray names;
    for (const auto& entry : entries)
        names.add (entry.fileName);
    return names;
}

const char* getFileName (int choice) noexcept
{
    return entries[juce::jlimit (0, numChoices - 1, choice)].fileName;
}

juce::String getFileNameForDisplayName (const juce::String& displayName)
{
    for (const auto& entry : entries)
        if (displayName == entry.displayName)
            return entry.fileName;
    return {};
}
} // namespace IRCatalogue
