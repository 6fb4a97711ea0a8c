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
    setColour (juce::TooltipWindow::textColourId, juce::Colour (Palette::print));
    setColour (juce::BubbleComponent::backgroundColourId, juce::Colour (0xf0161514));
    setColour (juce::BubbleComponent::outlineColourId, juce::Colour (Palette::plateEdge));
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

//==============================================================================
void drawPlate (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize)
{
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillRoundedRectangle (area.translated (0.0f, 1.5f), cornerSize);

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (Palette::plate).brighter (0.08f), area.getY(),
                                                       juce::Colour (Palette::plate), area.getBottom()));
    g.fillRoundedRectangle (area, cornerSize);

    g.setColour (juce::Colour (Palette::plateEdge));
    g.drawRoundedRectangle (area.reduced (0.5f), cornerSize, 1.0f);
}

namespace
{
void drawRaisedButton (juce::Graphics& g, juce::Rectangle<float> bounds, bool highlighted, bool down)
{
    const auto area = bounds.reduced (0.5f);
    const auto corner = area.getHeight() * 0.2f;
    auto top = juce::Colour (Palette::buttonTop);
    auto bottom = juce::Colour (Palette::buttonBottom);

    if (down)
        std::swap (top, bottom);
    else if (highlighted)
        top = top.brighter (0.25f);

    g.setGradientFill (juce::ColourGradient::vertical (top, area.getY(), bottom, area.getBottom()));
    g.fillRoundedRectangle (area, corner);
    g.setColour (highlighted ? juce::Colour (Palette::amber).withAlpha (0.7f) : juce::Colours::black.withAlpha (0.8f));
    g.drawRoundedRectangle (area, corner, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.drawHorizontalLine ((int) area.getY() + 1, area.getX() + corner, area.getRight() - corner);
}
} // namespace

HeaderLookAndFeel::HeaderLookAndFeel()
{
    const juce::Colour print (Palette::print);
    setColour (juce::TextButton::textColourOffId, print);
    setColour (juce::TextButton::textColourOnId, print);
    setColour (juce::ComboBox::textColourId, print);
    setColour (juce::ComboBox::arrowColourId, print);
    setColour (juce::Label::textColourId, print);
    setColour (juce::Slider::textBoxTextColourId, print);
    setColour (juce::PopupMenu::textColourId, print);
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff161514));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff3a3630));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (Palette::amber));
    setColour (juce::PopupMenu::headerTextColourId, juce::Colour (Palette::dimPrint));
}

juce::Font HeaderLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return juce::Font ((float) buttonHeight * buttonTextShare, juce::Font::bold);
}

void HeaderLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // A button that stays on (the A/B slot playing) stays pressed in.
    drawRaisedButton (g, button.getLocalBounds().toFloat(), shouldDrawButtonAsHighlighted,
                      shouldDrawButtonAsDown || button.getToggleState());
}

int FittedHeaderLookAndFeel::getTextButtonTextWidth (juce::TextButton& button, const juce::Font& font)
{
    // The indents the framework's drawButtonText keeps on either side.
    const auto cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;
    const auto fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const auto leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const auto rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    return juce::jmax (0, button.getWidth() - leftIndent - rightIndent);
}

juce::Font FittedHeaderLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    const auto full = HeaderLookAndFeel::getTextButtonFont (button, buttonHeight);
    const auto width = full.getStringWidthFloat (button.getButtonText()) * narrowingAllowed;
    const auto room = (float) getTextButtonTextWidth (button, full);
    if (width <= room || width <= 0.0f)
        return full;

    // A smaller font also narrows the indents a little, so this errs on the safe side.
    return full.withHeight (juce::jmax (full.getHeight() * minimumTextShare, full.getHeight() * room / width * 0.98f));
}

juce::Font FittedHeaderLookAndFeel::getLabelFont (juce::Label& label)
{
    if (dynamic_cast<juce::ComboBox*> (label.getParentComponent()) != nullptr)
        return label.getFont();
    return HeaderLookAndFeel::getLabelFont (label);
}

juce::Font HeaderLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return juce::Font ((float) box.getHeight() * buttonTextShare);
}

void HeaderLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int,
                                      int, juce::ComboBox& box)
{
    drawRaisedButton (g, juce::Rectangle<int> (width, height).toFloat(), box.isMouseOver (true), isButtonDown);

    // A small chevron at the right end.
    const auto size = (float) height * 0.22f;
    const juce::Point<float> centre ((float) width - (float) height * 0.45f, (float) height * 0.5f);
    juce::Path chevron;
    chevron.startNewSubPath (centre.x - size, centre.y - size * 0.5f);
    chevron.lineTo (centre.x, centre.y + size * 0.5f);
    chevron.lineTo (centre.x + size, centre.y - size * 0.5f);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId));
    g.strokePath (chevron, juce::PathStrokeType ((float) height * 0.07f, juce::PathStrokeType::curved,
                                                 juce::PathStrokeType::rounded));
}

void HeaderLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const auto inset = box.getHeight() / 4;
    label.setBounds (inset, 1, juce::jmax (0, box.getWidth() - inset - box.getHeight()), box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

juce::Font HeaderLookAndFeel::getLabelFont (juce::Label& label)
{
    // A label attached to another component sizes itself from its font, so
    // its font cannot come from its size.
    if (label.getAttachedComponent() != nullptr)
        return label.getFont();

    // As large as the label is high, but never wider than it.
    juce::Font font ((float) label.getHeight() * labelTextShare);
    const auto room = (float) label.getBorderSize().subtractedFrom (label.getLocalBounds()).getWidth();
    const auto width = font.getStringWidthFloat (label.getText());
    if (width > room && room > 0.0f)
        font.setHeight (font.getHeight() * room / width * 0.98f);
    return font;
}

juce::Label* FaderLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* box = LookAndFeel::createSliderTextBox (slider);
    box->setBorderSize ({ valueBorder, valueBorder, valueBorder, valueBorder });
    box->setMinimumHorizontalScale (1.0f);
    return box;
}

juce::Font FaderLookAndFeel::getLabelFont (juce::Label&)
{
    return valueFont;
}

juce::Font LookAndFeel::getSliderPopupFont (juce::Slider& slider)
{
    // Readable on small knobs, not huge on large ones.
    return juce::Font (juce::jlimit (13.0f, 20.0f, (float) slider.getHeight() * 0.22f), juce::Font::bold);
}

void LookAndFeel::drawBubble (juce::Graphics& g, juce::BubbleComponent&, const juce::Point<float>& tip,
                                    const juce::Rectangle<float>& body)
{
    juce::Path bubble;
    bubble.addBubble (body.reduced (0.5f), body.getUnion (juce::Rectangle<float> (tip.x, tip.y, 1.0f, 1.0f)),
                      tip, 4.0f, juce::jmin (10.0f, body.getHeight() * 0.4f));
    g.setColour (findColour (juce::BubbleComponent::backgroundColourId));
    g.fillPath (bubble);
    g.setColour (juce::Colour (Palette::amber).withAlpha (0.6f));
    g.strokePath (bubble, juce::PathStrokeType (1.0f));
}

void LookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, (float) width, (float) height);
    g.setColour (juce::Colour (0xf0161514));
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (juce::Colour (Palette::plateEdge));
    g.drawRoundedRectangle (area.reduced (0.5f), 4.0f, 1.0f);
    g.setColour (findColour (juce::TooltipWindow::textColourId));
    g.setFont (14.0f);
    g.drawFittedText (text, area.toNearestInt().reduced (8, 4), juce::Justification::centredLeft, 3);
}
} // namespace Gui
