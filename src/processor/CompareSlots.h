#pragma once

#include "EditHistory.h"

namespace Vantor
{
// A/B compare: two whole states, one of them playing. Switching keeps what
// was playing in its slot and puts the other slot's state back (a slot never
// used starts as a copy of what plays); copying A to B makes B the same as A.
// A switch is one step of the edit history. The slots are the player's
// scratch pad: they are not part of the stored state. Message thread only.
class CompareSlots : public juce::ChangeBroadcaster
{
public:
    enum Slot
    {
        slotA,
        slotB
    };

    explicit CompareSlots (EditHistory& history);

    Slot getActiveSlot() const noexcept { return active; }
    void switchTo (Slot slot);
    void copyAToB();

private:
    class SwitchStep;
    void exchange (Slot slot);

    EditHistory& history;
    Slot active = slotA;
    std::array<std::unique_ptr<juce::XmlElement>, 2> stored;

    JUCE_DECLARE_NON_COPYABLE (CompareSlots)
};
} // namespace Vantor
