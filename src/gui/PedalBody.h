#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Gui
{
// The picture of a pedal: the lamp-lit version while the pedal is on, the
// dark one while it is off. So the state reads at a glance from across the
// board, a switched-off pedal is drawn dimmed and a switched-on one's lamp
// throws a glow onto the paint around it.
class PedalBody : public juce::ImageComponent
{
public:
    static constexpr float bypassedDimming = 0.38f;

    PedalBody (juce::Image onPicture, juce::Image offPicture);

    // The pedal's own switch.
    void showSwitchedOn (bool isOn);
    // Whether the board feeds the pedal: a pedal on a board that is off is
    // silent, so its lamp is dark whatever its own switch says.
    void showPowered (bool isPowered);
    bool isShowingSwitchedOn() const { return getImage() == onPicture && onPicture.isValid(); }

    // Where the pedal's lamp sits, as a share of the body's width and height.
    void setLamp (juce::Point<float> centreShare, juce::Colour colour);

    void paint (juce::Graphics& g) override;

private:
    void showPicture();

    juce::Image onPicture, offPicture;
    bool switchedOn = false, powered = true;
    juce::Point<float> lampCentreShare;
    juce::Colour lampColour = juce::Colours::transparentBlack;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PedalBody)
};

// Shared arithmetic of the pedal pictures: everything is relative to the
// pedal's own bounds so the pedals scale with the editor.
namespace PedalLayout
{
// How much of the pedal's size scales the knobs: trunc(h x 0.1) / 100, kept in [0, 1].
float knobScale (int pedalHeight) noexcept;
// Edge length of the filmstrip knobs of a pedal of this height.
int filmstripKnobSize (int pedalHeight) noexcept;
// Gives the component a square size and centres it on the point.
void placeSquare (juce::Component& component, int size, int centreX, int centreY);
int truncated (double value) noexcept;
} // namespace PedalLayout
} // namespace Gui
