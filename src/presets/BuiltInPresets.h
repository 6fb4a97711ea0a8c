#pragma once

#include <juce_core/juce_core.h>

namespace Service::BuiltInPresets
{
constexpr int numFactoryPresets = 10;
constexpr int numArtistFolders = 4;
constexpr int numPresets = 32;

// The factory presets in list order.
juce::StringArray getFactoryNames();

// The presets of one artist folder (0 to 3) in list order; empty for any
// other folder number.
juce::StringArray getArtistFolderNames (int folder);

// The folders' display names, in folder order.
juce::StringArray getArtistFolderDisplayNames();

// The embedded resource holding the preset of that exact name, or an empty
// string for a name that is not built in.
juce::String getResourceName (const juce::String& presetName);

// The embedded document's text, or an empty string when the name is not
// built in or its resource is missing from this build.
juce::String getDocumentText (const juce::String& presetName);
} // namespace Service::BuiltInPresets
