#include "PedalBody.h"

namespace Gui
{
PedalBody::PedalBody (juce::Image onPictureToUse, juce::Image offPictureToUse)
    : onPicture (std::move (onPictureToUse)), offPicture (std::move (offPictureToUse))
{
}

void PedalBody::showSwitchedOn (bool isOn)
{
    switchedOn = isOn;
    showPicture();
}

void PedalBody::showPowered (bool isPowered)
{
    powered = isPowered;
    showPicture();
}

void PedalBody::showPicture()
{
    const auto& picture = switchedOn && powered ? onPicture : offPicture;

    if (picture.isValid())
        setImage (picture, juce::RectanglePlacement::stretchToFit);
}

void PedalBody::setLamp (juce::Point<float> centreShare, juce::Colour colour)
{
    lampCentreShare = centreShare;
    lampColour = colour;
    repaint();
}

void PedalBody::paint (juce::Graphics& g)
{
    juce::ImageComponent::paint (g);
    const auto area = getLocalBounds().toFloat();

    if (! isShowingSwitchedOn())
    {
        // Darken the pedal itself, not the floor showing through its outline.
        g.setColour (juce::Colours::black.withAlpha (bypassedDimming));
        g.drawImage (getImage(), area, juce::RectanglePlacement::stretchToFit, true);
        return;
    }

    if (lampColour.isTransparent())
        return;

    const juce::Point<float> lamp (area.getX() + area.getWidth() * lampCentreShare.x,
                                   area.getY() + area.getHeight() * lampCentreShare.y);
    const auto radius = area.getWidth() * 0.16f;
    g.setGradientFill (juce::ColourGradient (lampColour.withAlpha (0.6f), lamp, lampColour.withAlpha (0.0f),
                                             lamp.translated (radius, 0.0f), true));
    g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (lamp));
}

namespace PedalLayout
{
int truncated (double value) noexcept
{
    return (int) value;
}

float knobScale (int pedalHeight) noexcept
{
    return juce::jlimit (0.0f, 1.0f, (float) truncated (pedalHeight * 0.1) * 0.01f);
}

int filmstripKnobSize (int pedalHeight) noexcept
{
    return truncated (6.0 + 138.0 * knobScale (pedalHeight));
}

void placeSquare (juce::Component& component, int size, int centreX, int centreY)
{
    component.setSize (size, size);
    component.setCentrePosition (centreX, centreY);
}
} // namespace PedalLayout
} // namespace Gui
