#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>

// Which preset a MIDI program change selects, and on which MIDI channel the
// processor listens. One settings file holds it for every instance of the
// plug-in and the standalone; it is read off the audio thread only.
//
// In the file: "programChangeChannel" (1 to 16, anything else is omni) and
// "programChange<N>" naming the preset program N selects (N from 0 to 127).
// A program without an entry selects the preset at that place in the list.
struct ProgramChangeMap
{
    static constexpr int omniChannel = 0;
    static constexpr int numPrograms = 128;
    static constexpr const char* channelKey = "programChangeChannel";
    static constexpr const char* programKeyPrefix = "programChange";

    // 1 to 16, or omni.
    int channel = omniChannel;
    // The preset name each program selects; empty for the list order.
    std::array<juce::String, numPrograms> presetNames;

    bool listensTo (int midiChannel) const noexcept { return channel == omniChannel || channel == midiChannel; }

    // The user's settings file, in the application-data folder.
    static juce::File getDefaultFile();
    // How that file is stored (for other settings kept in it).
    static juce::PropertiesFile::Options getSettingsOptions();
    // Defaults for a file that is missing or unreadable.
    static ProgramChangeMap read (const juce::File& file);
    void write (const juce::File& file) const;

    // For each program, its index in the preset list, or -1 when it selects
    // nothing (a name that is not in the list, or a place beyond its end).
    std::array<int, numPrograms> resolve (const juce::StringArray& presetList) const;
};
