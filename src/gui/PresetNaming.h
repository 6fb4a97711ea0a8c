#pragma once

#include <juce_core/juce_core.h>

namespace Gui
{
// The names the preset panel saves under, decided without a window: the
// same rules as the preset manager's (Service::PresetManager::
// isUsableUserPresetName), and the reason to tell the player when a name is
// refused.
namespace PresetNaming
{
struct Choice
{
    juce::String name;    // the preset name to save under; empty when refused or cancelled
    juce::String problem; // why the name is refused, for the player; empty otherwise
};

// What is wrong with saving under this name, or empty when nothing is.
juce::String problemWith (const juce::String& name);

// The preset name a file picked in the save dialog stands for. Outside the
// preset folder only the file's name counts (the preset goes to the folder);
// inside it, a subfolder is part of the name, so "Lead/Solo" typed into the
// dialog is refused rather than saved as "Solo".
Choice forChosenFile (const juce::File& chosen, const juce::File& presetsFolder);

// The file's name without our extension ("My.Tone" typed without it stays "My.Tone").
juce::String nameForFile (const juce::File& file);
} // namespace PresetNaming
} // namespace Gui
