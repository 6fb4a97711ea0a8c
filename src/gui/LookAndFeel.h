#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Gui
{
// Dark, translucent stock controls with white text, so they sit on top of the
// page photographs. Owned by the component that styles its children; there is
// never a global look and feel.
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();
    ~LookAndFeel() override;
};

// Knob drawn as a translucent disc with a white rim and a white dot pointer.
class LookAndFeelDotRotary : public LookAndFeel
{
public:
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
};

// The same disc with a short white line from the rim as pointer.
class LookAndFeelLineRotary : public LookAndFeel
{
public:
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
};

// The pieces both rotary styles share; exposed so tests can check the geometry.
struct RotaryKnobGeometry
{
    float radius;
    juce::Point<float> centre;
    float angle;

    static RotaryKnobGeometry compute (int x, int y, int width, int height, float sliderPosProportional,
                                       float rotaryStartAngle, float rotaryEndAngle) noexcept;
};
} // namespace Gui
