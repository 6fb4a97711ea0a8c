#include "GuiTestHelpers.h"
#include "gui/LookAndFeel.h"

using namespace Gui;

TEST (GuiLookAndFeel, ColourScheme)
{
    Gui::LookAndFeel lookAndFeel;
    const juce::Colour halfBlack (0x80000000);

    struct Case
    {
        int id;
        juce::uint32 argb;
    };
    for (const auto& c : { Case { juce::Slider::thumbColourId, 0xffff0000 },
                           Case { juce::Slider::textBoxOutlineColourId, 0x00000000 },
                           Case { juce::ComboBox::arrowColourId, 0xffffffff },
                           Case { juce::ComboBox::backgroundColourId, halfBlack.getARGB() },
                           Case { juce::ComboBox::focusedOutlineColourId, 0x00ffffff },
                           Case { juce::TextButton::buttonColourId, halfBlack.getARGB() },
                           Case { juce::TextButton::buttonOnColourId, halfBlack.getARGB() },
                           Case { juce::TextButton::textColourOffId, 0xffffffff },
                           Case { juce::TextButton::textColourOnId, 0xffffffff },
                           Case { juce::PopupMenu::textColourId, 0xffffffff },
                           Case { juce::PopupMenu::backgroundColourId, 0xff000000 },
                           Case { juce::PopupMenu::highlightedBackgroundColourId, 0xff555555 } })
        EXPECT_EQ (lookAndFeel.findColour (c.id).getARGB(), c.argb) << std::hex << c.id;
}

TEST (GuiLookAndFeel, RotaryGeometryUsesIntegerHalves)
{
    const auto narrow = Gui::RotaryKnobGeometry::compute (0, 0, 82, 160, 0.0f, 1.0f, 2.0f);
    const auto wider = Gui::RotaryKnobGeometry::compute (0, 0, 83, 160, 0.5f, 1.0f, 2.0f);
    EXPECT_EQ (narrow.radius, 37.0f);
    EXPECT_EQ (wider.radius, 37.0f);
    EXPECT_EQ (narrow.centre, juce::Point<float> (41.0f, 80.0f));
    EXPECT_EQ (narrow.angle, 1.0f);
    EXPECT_EQ (wider.angle, 1.5f);
}

namespace
{
// Draws a 100 x 100 knob and tells whether the pixel `distanceFromCentre`
// pixels from the centre along `angle` (clockwise from twelve o'clock) is white.
bool whiteAlong (juce::LookAndFeel_V4& lookAndFeel, float position, float angle, float distanceFromCentre)
{
    const auto start = juce::MathConstants<float>::pi * 1.2f;
    const auto end = juce::MathConstants<float>::pi * 2.8f;
    juce::Image image (juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g (image);
        juce::Slider slider;
        lookAndFeel.drawRotarySlider (g, 0, 0, 100, 100, position, start, end, slider);
    }
    const auto x = 50.0f + distanceFromCentre * std::sin (angle);
    const auto y = 50.0f - distanceFromCentre * std::cos (angle);
    // Antialiased edges may cover a pixel only in part.
    const auto pixel = image.getPixelAt ((int) x, (int) y);
    return pixel.getFloatAlpha() > 0.85f && pixel.getBrightness() > 0.85f;
}
} // namespace

TEST (GuiLookAndFeel, PointersSitAtTheValuesAngle)
{
    const auto pi = juce::MathConstants<float>::pi;
    // Radius 46: the dot's centre lies 4 + 3 pixels inside the rim, the line
    // runs from the rim over 40% of the radius.
    Gui::LookAndFeelDotRotary dot;
    EXPECT_TRUE (whiteAlong (dot, 0.0f, 1.2f * pi, 39.0f));
    EXPECT_FALSE (whiteAlong (dot, 0.0f, 2.8f * pi, 39.0f));
    EXPECT_TRUE (whiteAlong (dot, 1.0f, 2.8f * pi, 39.0f));
    EXPECT_TRUE (whiteAlong (dot, 0.5f, 2.0f * pi, 39.0f));
    EXPECT_FALSE (whiteAlong (dot, 0.5f, 2.0f * pi, 30.0f));

    Gui::LookAndFeelLineRotary line;
    EXPECT_TRUE (whiteAlong (line, 0.5f, 2.0f * pi, 30.0f));
    EXPECT_TRUE (whiteAlong (line, 0.5f, 2.0f * pi, 41.0f));
    EXPECT_FALSE (whiteAlong (line, 0.5f, 2.0f * pi, 25.0f));
    EXPECT_TRUE (whiteAlong (line, 0.25f, 1.6f * pi, 35.0f));

    // The disc itself is translucent black.
    juce::Image image (juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g (image);
        juce::Slider slider;
        dot.drawRotarySlider (g, 0, 0, 100, 100, 0.5f, 1.2f * pi, 2.8f * pi, slider);
    }
    EXPECT_EQ (image.getPixelAt (50, 60).getAlpha(), (juce::uint8) 0x80);
}
