#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "processor/MidiLearnMap.h"

namespace Gui
{
// What a control shows while it waits for a MIDI controller to learn: an
// amber outline and "MIDI", until the controller arrives or learning is
// cancelled. It looks at the processor's learn map a few times a second
// while armed, and not at all otherwise.
class MidiLearnOutline : private juce::Timer
{
public:
    static constexpr int pollHz = 10;

    explicit MidiLearnOutline (juce::Component& owner) : owner (owner) {}

    void watch (MidiLearnMap& map, int target);
    bool isShown() const noexcept { return shown; }
    // Called last in the owner's paint.
    void paint (juce::Graphics& g) const;

private:
    void timerCallback() override;

    juce::Component& owner;
    MidiLearnMap* map = nullptr;
    int target = -1;
    bool shown = false;
};
} // namespace Gui
