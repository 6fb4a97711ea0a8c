#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

// The user's input-level calibration: the dBu at the interface input that
// reads 0 dBFS, kept in the settings file ProgramChangeMap uses for every
// instance. Missing, unreadable or implausible (UserModelLoader's range):
// none, and models play their input at unity. Read off the audio thread only.
struct InputLevelSetting
{
    static constexpr const char* key = "inputLevelDbuAt0dBFS";

    static std::optional<double> read (const juce::File& file);
    // Without a level the key is removed.
    static void write (const juce::File& file, std::optional<double> dbuAt0dBFS);
};
