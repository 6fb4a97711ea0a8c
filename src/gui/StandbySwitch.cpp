#include "StandbySwitch.h"

namespace Gui
{
namespace
{
constexpr int switchFrames = 2;
} // namespace

StandbySwitch::StandbySwitch (TunerTap& tap) : TunerMuteSwitch (tap, "STANDBY")
{
    setTooltip ("Standby: down silences the output (as the tuner's mute does), up plays");
    setTitle ("Standby");
}

void StandbySwitch::setFilmstripImage (juce::Image image, juce::Rectangle<float> partShare)
{
    strip.setImage (std::move (image), switchFrames);
    part = partShare;
    repaint();
}

void StandbySwitch::paintButton (juce::Graphics& g, bool, bool)
{
    // Frame 1 has the toggle up: playing, that is not muted.
    strip.drawFramePart (g, getToggleState() ? 0 : 1, part, getLocalBounds());
}
} // namespace Gui
