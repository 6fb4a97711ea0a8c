#include "GuiTestHelpers.h"
#include "gui/LevelMeterComponents.h"

using namespace Gui;

using GuiTest::ControlFixture;

TEST (GuiLevelMeter, BarHeightMapsMinusSixtyToZeroAndZeroToFull)
{
    struct Case
    {
        float levelDb;
        float height;
    };
    for (const auto& c : { Case { -100.0f, 0.0f }, Case { -60.0f, 0.0f }, Case { -30.0f, 104.0f },
                           Case { 0.0f, 208.0f }, Case { 6.0f, 208.0f } })
        EXPECT_FLOAT_EQ (Gui::GradientLevelMeter::barHeight (c.levelDb, 208.0f), c.height) << c.levelDb;
}

TEST (GuiLevelMeter, DrawsTheBarFromTheBottomInTheColourOfThePeak)
{
    Gui::LevelValues values { -30.0f, -10.0f };
    Gui::GradientLevelMeter meter ([&values] { return values; });
    meter.setSize (6, 120);

    auto image = GuiTest::render (meter);
    EXPECT_EQ (image.getPixelAt (3, 119), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (3, 61), juce::Colours::white);
    // Dark grey at half alpha (premultiplied, so the grey may round a little).
    EXPECT_EQ (image.getPixelAt (3, 58).getAlpha(), 0x80);
    EXPECT_NEAR (image.getPixelAt (3, 58).getRed(), 0x55, 3);
    EXPECT_EQ (meter.getLastBarColour(), juce::Colours::white);

    // The section's peak above full scale turns the bar red.
    values = { -30.0f, 0.5f };
    image = GuiTest::render (meter);
    EXPECT_EQ (image.getPixelAt (3, 119), juce::Colours::red);

    values = { 1.0f, -3.0f };
    image = GuiTest::render (meter);
    EXPECT_EQ (image.getPixelAt (3, 0), juce::Colours::red);

    // Silence: only the background.
    values = { -100.0f, -100.0f };
    image = GuiTest::render (meter);
    EXPECT_EQ (image.getPixelAt (3, 119).getAlpha(), (juce::uint8) 0x80);
    EXPECT_EQ (meter.getLastBarColour(), juce::Colours::white);
}

using GuiLevelSection = ControlFixture;

TEST_F (GuiLevelSection, MetersFitInsideTheSectionAtEverySize)
{
    AudioLevelComponent section (editor, *host.linear, [] { return Gui::LevelValues {}; },
                                 [] { return Gui::LevelValues {}; });

    struct Case
    {
        int height;
        int meterHeight;
    };
    // Sections of the default, minimum and maximum editor size.
    for (const auto& c : { Case { 260, 120 }, Case { 240, 100 }, Case { 440, 300 } })
    {
        section.setSize (90, c.height);
        EXPECT_EQ (section.getKnob().getBounds(), juce::Rectangle<int> (0, 4, 82, 160));
        EXPECT_EQ (section.getFirstMeter().getBounds(), juce::Rectangle<int> (34, 140, 6, c.meterHeight));
        EXPECT_EQ (section.getSecondMeter().getBounds(), juce::Rectangle<int> (44, 140, 6, c.meterHeight));
        EXPECT_TRUE (section.getLocalBounds().contains (section.getFirstMeter().getBounds()));
    }
}

TEST_F (GuiLevelSection, KnobShowsNameValueAndUnit)
{
    AudioLevelComponent section (editor, *host.linear, [] { return Gui::LevelValues {}; },
                                 [] { return Gui::LevelValues {}; });
    section.setSize (90, 260);
    auto& slider = section.getKnob().getSlider();
    EXPECT_EQ (section.getKnob().getLabel().getText(), "Linear");
    EXPECT_TRUE (slider.getTextFromValue (slider.getValue()).endsWith (" dB"));
    EXPECT_NE (dynamic_cast<Gui::LookAndFeelDotRotary*> (&slider.getLookAndFeel()), nullptr);
}
