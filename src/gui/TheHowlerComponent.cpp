#include "TheHowlerComponent.h"
#include "BinaryData.h"
#include "stages/pedals/HowlerParameters.h"

namespace Gui
{
using namespace PedalLayout;

TheHowlerComponent::TheHowlerComponent (juce::AudioProcessorEditor& editor, const HowlerParameters& parameters)
    : body (loadEmbeddedImage (BinaryData::TheHowlerDefault_png, BinaryData::TheHowlerDefault_pngSize),
            loadEmbeddedImage (BinaryData::TheHowlerBypass_png, BinaryData::TheHowlerBypass_pngSize)),
      footswitch (*parameters.enabled, [this] (bool isOn) { body.showSwitchedOn (isOn); }),
      mix (editor, *parameters.mix, false)
{
    footswitch.setFilmstripImage (loadEmbeddedImage (BinaryData::FootSwitch_png, BinaryData::FootSwitch_pngSize));
    mix.setLookAndFeel (&lookAndFeel);
    mixName.setLookAndFeel (&lookAndFeel);
    mixName.setJustificationType (juce::Justification::centred);
    mixName.setColour (juce::Label::textColourId, juce::Colour (0xffd8402f));
    mixName.setInterceptsMouseClicks (false, false);
    body.setLamp ({ 38.0f / 201.0f, 332.5f / 377.0f }, juce::Colour (Palette::lampRed));
    body.showSwitchedOn (parameters.enabled->get());

    addAndMakeVisible (body);
    addAndMakeVisible (footswitch);
    addAndMakeVisible (mixName);
    addAndMakeVisible (mix);
}

TheHowlerComponent::~TheHowlerComponent()
{
    mixName.setLookAndFeel (nullptr);
    mix.setLookAndFeel (nullptr);
}

juce::Rectangle<int> TheHowlerComponent::displayWindow (int pedalWidth, int pedalHeight) noexcept
{
    // Drawn at 38, 186, 125 x 91 on the 201 x 377 pedal.
    return juce::Rectangle<float> ((float) pedalWidth * 38.0f / 201.0f, (float) pedalHeight * 186.0f / 377.0f,
                                   (float) pedalWidth * 125.0f / 201.0f, (float) pedalHeight * 91.0f / 377.0f)
        .toNearestInt();
}

void TheHowlerComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    body.setBounds (0, 0, w, h);

    const auto switchWidth = truncated (h * 0.2);
    footswitch.setBounds (w / 2 - switchWidth / 2 + 15, truncated (h * 0.79), switchWidth, truncated (h * 0.19));

    // Name, knob and value fill the window; the window's frame stays visible.
    auto window = displayWindow (w, h).reduced (juce::jmax (2, w / 60));
    mixName.setBounds (window.removeFromTop (window.getHeight() / 6));
    mix.setBounds (window);
    mix.getSlider().setTextBoxStyle (juce::Slider::TextBoxBelow, true, window.getWidth(), window.getHeight() / 5);
}

void HowlerMixLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                             float sliderPosProportional, float rotaryStartAngle,
                                             float rotaryEndAngle, juce::Slider&)
{
    const auto knob = RotaryKnobGeometry::compute (x, y, width, height, sliderPosProportional, rotaryStartAngle,
                                                   rotaryEndAngle);
    const auto radius = knob.radius + 2.0f;
    const auto arcWidth = juce::jmax (2.0f, radius * 0.14f);
    const juce::Colour red (0xffd8402f);

    juce::Path track;
    track.addCentredArc (knob.centre.x, knob.centre.y, radius - arcWidth * 0.5f, radius - arcWidth * 0.5f, 0.0f,
                         rotaryStartAngle, rotaryEndAngle, true);
    const juce::PathStrokeType stroke (arcWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour (juce::Colour (0xff2a1412));
    g.strokePath (track, stroke);

    juce::Path value;
    value.addCentredArc (knob.centre.x, knob.centre.y, radius - arcWidth * 0.5f, radius - arcWidth * 0.5f, 0.0f,
                         rotaryStartAngle, knob.angle, true);
    g.setColour (red);
    g.strokePath (value, stroke);

    // The cap: dark knurled black, lit from the top left.
    const auto capRadius = radius - arcWidth * 1.8f;
    const auto cap = juce::Rectangle<float> (2.0f * capRadius, 2.0f * capRadius).withCentre (knob.centre);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a4846), cap.getTopLeft(), juce::Colour (0xff0c0c0c),
                                             cap.getBottomRight(), false));
    g.fillEllipse (cap);
    g.setColour (juce::Colours::black);
    g.drawEllipse (cap, 1.0f);

    juce::Path pointer;
    pointer.addRoundedRectangle (-capRadius * 0.06f, -capRadius * 0.92f, capRadius * 0.12f, capRadius * 0.5f,
                                 capRadius * 0.05f);
    pointer.applyTransform (juce::AffineTransform::rotation (knob.angle).translated (knob.centre));
    g.setColour (juce::Colour (Palette::print));
    g.fillPath (pointer);
}
} // namespace Gui
