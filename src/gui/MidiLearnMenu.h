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

// The processor of the editor a control sits in, or nullptr outside one.
MainProcessor* findProcessor (juce::Component& control);

// Shows the menu for a learn target at the mouse; false (and nothing shown)
// when the control is in no editor of this processor.
bool show (juce::Component& control, MidiLearnOutline& outline, int target, juce::AudioProcessorParameter* hostParameter);
bool showForParameter (juce::Component& control, MidiLearnOutline& outline, juce::AudioProcessorParameter& parameter);
bool showForTunerMute (juce::Component& control, MidiLearnOutline& outline);
} // namespace MidiLearnMenu
} // namespace Gui
