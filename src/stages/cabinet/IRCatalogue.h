#pragma once

#include <juce_core/juce_core.h>

// The responses both cabinet paths choose from, in the order of their index
// parameters' choices: the built-in responses, then the two external-file
// entries. The editor groups them into three menus and tells the entries
// apart by these indices, never by their texts.
namespace IRCatalogue
{
constexpr int numBuiltIn = 19;
constexpr int numChoices = 21;
constexpr int defaultChoice = 1; // "AmpocalypseNow"

// Stands for a file loaded from elsewhere; shows its name, cannot be chosen.
constexpr int externalPlaceholderChoice = 19;
// Opens the file chooser.
constexpr int loadExternalChoice = 20;
// What the external entries play without a usable file ("WattAReign", the
// reader's fallback response).
constexpr int fallbackChoice = 0;

enum class Group
{
    rookery,  // entries 0-14
    tessaly,  // entries 15-18
    external  // entries 19-20
};

struct GroupRange
{
    const char* heading;
    int first;
    int end; // one past the last entry
};

GroupRange getGroup (Group group) noexcept;
constexpr Group allGroups[] = { Group::rookery, Group::tessaly, Group::external };

constexpr bool isBuiltIn (int choice) noexcept { return choice >= 0 && choice < numBuiltIn; }
// Choosing an external entry never reloads by itself.
constexpr bool isExternalEntry (int choice) noexcept { return choice >= numBuiltIn && choice < numChoices; }
// The built-in entry a reload plays for this choice when no file plays.
constexpr int builtInPlayedFor (int choice) noexcept { return isBuiltIn (choice) ? choice : fallbackChoice; }

juce::StringArray getDisplayNames();
juce::StringArray getDisplayNames (Group group);
juce::StringArray getFileNames();

// The resource a choice reads; the external entries name none, so a reload
// that meets them plays the fallback response. Out-of-range choices are clamped.
const char* getFileName (int choice) noexcept;
juce::String getFileNameForDisplayName (const juce::String& displayName);
} // namespace IRCatalogue
