#pragma once

#include "Filmstrip.h"
#include "TunerDisplay.h"

namespace Gui
{
// The amp's STANDBY toggle: up plays, down silences the output as the
// tuner's mute does (it is the same mute, so every switch on it agrees and
// closing the editor lets the sound back in). It draws its part of the power
// box picture, beside the POWER toggle that switches the amp itself.
class StandbySwitch : public TunerMuteSwitch
{
public:
    explicit StandbySwitch (TunerTap& tap);

    // The power box's two-frame strip and the share of each frame this toggle covers.
    void setFilmstripImage (juce::Image image, juce::Rectangle<float> partShare);

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    Filmstrip strip;
    juce::Rectangle<float> part;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandbySwitch)
};
} // namespace Gui
