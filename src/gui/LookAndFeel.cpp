#include "LookAndFeel.h"

namespace Gui
{
namespace
{
juce::Colour halfBlack() { return juce::Colours::black.withAlpha (0.5f); }

// Disc, rim and pointer; the pointer path is given in the knob's own frame
// (origin at the centre, pointing up) and turned to the value's angle.
void drawKnob (juce::Graphics& g, const RotaryKnobGeometry& knob, juce::Path pointer)
{
    const auto r = knob.radius;
    const juce::Rectangle<float> disc (knob.centre.x - r, knob.centre.y - r, 2.0f * r, 2.0f * r);

    g.setColour (halfBlack());
    g.fillEllipse (disc);
    g.setColour (juce::Colours::white);
    g.drawEllipse (disc, 2.0f);

    pointer.applyTransform (juce::AffineTransform::rotation (knob.angle).translated (knob.centre.x, knob.centre.y));
    g.fillPath (pointer);
}
} // namespace

LookAndFeel::LookAndFeel()
{
    setColour (juce::Slider::thumbColourId, juce::Colours::red);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::ComboBox::arrowColourId, juce::Colours::white);
    setColour (juce::ComboBox::backgroundColourId, halfBlack());
    setColour (juce::ComboBox::focusedOutlineColourId, juce::Colours::transparentWhite);
    setColour (juce::TextButton::buttonColourId, halfBlack());
    setColour (juce::TextButton::buttonOnColourId, halfBlack());
    setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    setColour (juce::PopupMenu::textColourId, juce::Colours::white);
    setColour (juce::PopupMenu::backgroundColourId, juce::Colours::black);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff555555));
}

LookAndFeel::~LookAndFeel() = default;

RotaryKnobGeometry RotaryKnobGeometry::compute (int x, int y, int width, int height, float sliderPosProportional,
                                                float rotaryStartAngle, float rotaryEndAngle) noexcept
{
    // Integer halves on purpose: an 83 pixel wide knob has the radius of an 82 pixel one.
    const auto radius = (float) juce::jmin (width / 2, height / 2) - 4.0f;
    const juce::Point<float> centre ((float) x + (float) width * 0.5f, (float) y + (float) height * 0.5f);
    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    return { radius, centre, angle };
}

void LookAndFeelDotRotary::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                             float sliderPosProportional, float rotaryStartAngle,
                                             float rotaryEndAngle, juce::Slider&)
{
    const auto knob = RotaryKnobGeometry::compute (x, y, width, height, sliderPosProportional, rotaryStartAngle,
                                                   rotaryEndAngle);
    juce::Path dot;
    dot.addRoundedRectangle (-3.0f, 4.0f - knob.radius, 6.0f, 6.0f, 3.0f, 3.0f, true, true, true, true);
    drawKnob (g, knob, std::move (dot));
}

void LookAndFeelLineRotary::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                              float sliderPosProportional, float rotaryStartAngle,
                                              float rotaryEndAngle, juce::Slider&)
{
    const auto knob = RotaryKnobGeometry::compute (x, y, width, height, sliderPosProportional, rotaryStartAngle,
                                                   rotaryEndAngle);
    juce::Path line;
    line.addRectangle (-1.0f, -knob.radius, 2.0f, 0.4f * knob.radius);
    drawKnob (g, knob, std::move (line));
}
} // namespace Gui
