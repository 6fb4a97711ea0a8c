#include "MessageStrip.h"

namespace Gui
{
MessageStrip::MessageStrip()
{
    setVisible (false);
    setAlwaysOnTop (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

MessageStrip::~MessageStrip() = default;

void MessageStrip::show (const juce::String& newText)
{
    text = newText;
    if (text.isEmpty())
    {
        dismiss();
        return;
    }

    setTooltip (text);
    setVisible (true);
    toFront (false);
    repaint();
    startTimer (shownMilliseconds);
}

void MessageStrip::dismiss()
{
    stopTimer();
    setVisible (false);
}

void MessageStrip::timerCallback()
{
    dismiss();
}

void MessageStrip::mouseUp (const juce::MouseEvent&)
{
    dismiss();
}

void MessageStrip::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    drawPlate (g, area, area.getHeight() * 0.2f);

    // Up to two lines, in the tuner's amber so it reads as a warning.
    const auto lines = area.getHeight() >= 30.0f ? 2 : 1;
    g.setColour (juce::Colour (Palette::amber));
    g.setFont (juce::Font (juce::jmin (area.getHeight() / (float) lines * 0.7f, 15.0f)));
    g.drawFittedText (text, getLocalBounds().reduced (juce::roundToInt (area.getHeight() * 0.2f), 1),
                      juce::Justification::centred, lines, 0.8f);
}
} // namespace Gui
