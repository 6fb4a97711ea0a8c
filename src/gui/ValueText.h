#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Gui
{
// How the editor writes a parameter's value for a player, which is not always
// the text a host shows (hosts keep the parameter's own text):
//   levels in dB      two decimals with a sign on boosts: "+3.50 dB", "0.00 dB"
//   percentages       whole numbers: "35 %"
//   0..1 dials        as the dial is printed, 0 to 10: "6.2"
//   +-N cut/boost     one decimal with a sign: "+2.5", "-0.5"
//   anything else     the parameter's own text and unit
juce::String displayText (const juce::RangedAudioParameter& parameter, float value);
} // namespace Gui
