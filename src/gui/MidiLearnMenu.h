#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "MidiLearnOutline.h"

class MainProcessor;

namespace Gui
{
// The right-click menu of every knob, fader and switch: learn a MIDI
// controller, forget it (naming it), how a switch answers it, keep every
// assignment as the default for new instances; then the host's own items for
// the parameter, where the host offers any.
namespace MidiLearnMenu
{
// "CC 7, channel 3" or "CC 7, any channel".
juce::String describe (const MidiLearnMap::Assignment& assignment);

// Shows the menu at the mouse: the learn items when the control sits in an
// editor of this processor, the host's items for the parameter when the host
// offers any. The editor is found among the control's parents unless given.
// False (and nothing shown) when there is nothing to offer.
bool showForParameter (juce::Component& control, MidiLearnOutline& outline, juce::AudioProcessorParameter& parameter,
                       juce::AudioProcessorEditor* editor = nullptr);
bool showForTunerMute (juce::Component& control, MidiLearnOutline& outline);
} // namespace MidiLearnMenu
} // namespace Gui
