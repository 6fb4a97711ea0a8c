#include "InputJacks.h"

namespace Gui
{
InputJacks::InputJacks()
{
    setTooltip ("Input: the guitar comes in through the audio input of the host or the audio device, "
                "in the HIGH jack; the LOW jack is capped");
}

void InputJacks::setJacks (juce::Point<float> highShare, juce::Point<float> lowShare, float radiusShareToUse)
{
    high = highShare;
    low = lowShare;
    radiusShare = radiusShareToUse;
    repaint();
}

juce::Point<float> InputJacks::centreOf (juce::Point<float> share) const
{
    return { (float) getWidth() * share.x, (float) getHeight() * share.y };
}

float InputJacks::radius() const
{
    return (float) getWidth() * radiusShare;
}

juce::Path InputJacks::cablePath() const
{
    // Out of the plug to the left, clear of the printed HIGH below it, and
    // down over the panel's edge to the floor.
    const auto plug = centreOf (high);
    const auto r = radius();
    juce::Path cable;
    cable.startNewSubPath (plug.translated (-r * 1.9f, r * 0.5f));
    cable.cubicTo (plug.translated (-r * 3.2f, r * 0.9f), plug.translated (-r * 3.0f, r * 4.0f),
                   { plug.x - r * 3.0f, (float) getHeight() });
    return cable;
}

void InputJacks::paint (juce::Graphics& g)
{
    if (radiusShare <= 0.0f)
        return;

    const auto r = radius();

    // The cable: black rubber with a faint sheen along it.
    const auto cable = cablePath();
    g.setColour (juce::Colour (0xff0d0d0e));
    g.strokePath (cable, juce::PathStrokeType (r * 0.95f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.strokePath (cable, juce::PathStrokeType (r * 0.22f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                  juce::AffineTransform::translation (-r * 0.18f, 0.0f));

    // The plug: a chrome barrel seen from the front, its strain relief to the left.
    const auto plug = centreOf (high);
    juce::Path relief;
    relief.startNewSubPath (plug);
    relief.lineTo (plug.translated (-r * 1.9f, r * 0.5f));
    g.setColour (juce::Colour (0xff1b1b1c));
    g.strokePath (relief, juce::PathStrokeType (r * 1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    const auto barrel = juce::Rectangle<float> (r * 2.2f, r * 2.2f).withCentre (plug);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe6e6e6), barrel.getTopLeft(), juce::Colour (0xff5a5a5c),
                                             barrel.getBottomRight(), false));
    g.fillEllipse (barrel);
    g.setColour (juce::Colour (0xff2a2a2b));
    g.drawEllipse (barrel, juce::jmax (1.0f, r * 0.12f));
    g.fillEllipse (juce::Rectangle<float> (r * 0.9f, r * 0.9f).withCentre (plug));

    // The cap: flat black rubber over the LOW jack.
    const auto cap = juce::Rectangle<float> (r * 2.0f, r * 2.0f).withCentre (centreOf (low));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a3a3b), cap.getTopLeft(), juce::Colour (0xff080808),
                                             cap.getBottomRight(), false));
    g.fillEllipse (cap);
    g.setColour (juce::Colours::black);
    g.drawEllipse (cap, juce::jmax (1.0f, r * 0.1f));
}

bool InputJacks::hitTest (int x, int y)
{
    if (radiusShare <= 0.0f)
        return false;

    const juce::Point<float> point ((float) x, (float) y);
    const auto r = radius();
    if (point.getDistanceFrom (centreOf (high)) <= r * 1.2f || point.getDistanceFrom (centreOf (low)) <= r * 1.1f)
        return true;

    juce::Path cable (cablePath());
    cable.lineTo (centreOf (high));
    juce::Path outline;
    juce::PathStrokeType (r * 1.2f).createStrokedPath (outline, cable);
    return outline.contains (point);
}
} // namespace Gui
