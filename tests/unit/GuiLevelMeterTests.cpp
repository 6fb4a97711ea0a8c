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

TEST (GuiLevelMeter, DrawsTheBarFromTheBottomInTheColourOfItsZoneAndRedOverFullScale)
{
    Gui::LevelValues values { -30.0f, -10.0f };
    Gui::GradientLevelMeter meter ([&values] { return values; });
    meter.setSize (6, 120);

    auto image = GuiTest::render (meter);
    const auto bottom = image.getPixelAt (3, 117);
    EXPECT_GT (bottom.getGreen(), bottom.getRed()) << "a quiet level reads green";
    EXPECT_FALSE (meter.wasLastDrawnOver());
    const auto aboveBar = image.getPixelAt (3, 50);
    EXPECT_LT (aboveBar.getBrightness(), 0.1f) << "above the bar: the dark well";

    // The section's peak above full scale turns the bar red.
    values = { -30.0f, 0.5f };
    image = GuiTest::render (meter);
    EXPECT_TRUE (meter.wasLastDrawnOver());
    EXPECT_EQ (image.getPixelAt (3, 117), juce::Colour (Gui::Palette::lampRed));

    // Silence: an empty dark well with its marks, not a faint strip.
    values = { -100.0f, -100.0f };
    image = GuiTest::render (meter);
    EXPECT_GE (image.getPixelAt (3, 117).getAlpha(), 0xd0);
    EXPECT_LT (image.getPixelAt (3, 117).getBrightness(), 0.1f);
    EXPECT_FALSE (meter.wasLastDrawnOver());
}

TEST (GuiLevelMeter, ZoneColoursGoFromGreenToAmberNearFullScale)
{
    const auto quiet = Gui::GradientLevelMeter::zoneColour (-40.0f);
    const auto loud = Gui::GradientLevelMeter::zoneColour (-1.0f);
    EXPECT_GT (quiet.getGreen(), quiet.getRed());
    EXPECT_GT (loud.getRed(), loud.getGreen());
}

using GuiLevelSection = ControlFixture;

TEST_F (GuiLevelSection, MetersAndScaleFitInsideTheSectionAtEverySize)
{
    AudioLevelComponent section (editor, *host.linear, [] { return Gui::LevelValues {}; },
                                 [] { return Gui::LevelValues {}; });

    // Sections of the minimum, default and maximum editor size.
    for (const auto scale : { 600.0f / 650.0f, 1.0f, 1100.0f / 650.0f })
    {
        section.setSize (juce::roundToInt (96.0f * scale), juce::roundToInt (322.0f * scale));
        SCOPED_TRACE (section.getBounds().toString());

        for (auto* part : std::initializer_list<juce::Component*> { &section.getFirstMeter(), &section.getSecondMeter(),
                                                                    &section.getScale(), &section.getKnob(),
                                                                    &section.getClipLamp(), &section.getName() })
            EXPECT_TRUE (section.getLocalBounds().contains (part->getBounds())) << part->getBounds().toString();

        const auto meter = section.getFirstMeter().getBounds();
        EXPECT_EQ (meter.getY(), section.getSecondMeter().getY());
        EXPECT_EQ (meter.getHeight(), section.getSecondMeter().getHeight());
        // Most of the section's height is meter, so -60 dB is far from 0 dB.
        EXPECT_GT (meter.getHeight(), section.getHeight() / 2);
        // The scale sits between the two bars and covers their whole height.
        EXPECT_EQ (section.getScale().getX(), meter.getRight());
        EXPECT_EQ (section.getScale().getRight(), section.getSecondMeter().getX());
        EXPECT_LE (section.getScale().getY(), meter.getY());
        EXPECT_GE (section.getScale().getBottom(), meter.getBottom());
    }
}

TEST_F (GuiLevelSection, KnobShowsNameValueAndUnit)
{
    AudioLevelComponent section (editor, *host.linear, [] { return Gui::LevelValues {}; },
                                 [] { return Gui::LevelValues {}; });
    section.setSize (96, 322);
    auto& slider = section.getKnob().getSlider();
    EXPECT_EQ (section.getName().getText(), "Linear");
    EXPECT_TRUE (slider.getTextFromValue (slider.getValue()).endsWith (" dB"));
    EXPECT_NE (dynamic_cast<Gui::LookAndFeelDotRotary*> (&slider.getLookAndFeel()), nullptr);
}

TEST (GuiClipLamp, LightsOnAClipAndHoldsForTwoSeconds)
{
    std::uint32_t clips = 0;
    Gui::ClipLamp lamp ([&clips] { return clips; });

    lamp.refresh (1000.0);
    EXPECT_FALSE (lamp.isLit());

    ++clips;
    lamp.refresh (1010.0);
    EXPECT_TRUE (lamp.isLit());
    lamp.refresh (1010.0 + Gui::ClipLamp::holdMilliseconds - 1.0);
    EXPECT_TRUE (lamp.isLit());
    lamp.refresh (1010.0 + Gui::ClipLamp::holdMilliseconds);
    EXPECT_FALSE (lamp.isLit());

    // A clip while lit starts the hold again; a click puts it out at once.
    ++clips;
    lamp.refresh (5000.0);
    ++clips;
    lamp.refresh (6500.0);
    lamp.refresh (8000.0);
    EXPECT_TRUE (lamp.isLit());
    lamp.mouseUp (GuiTest::leftClick (lamp));
    EXPECT_FALSE (lamp.isLit());
}
