#include "PedalBody.h"

namespace Gui
{
PedalBody::PedalBody (juce::Image onPictureToUse, juce::Image offPictureToUse)
    : onPicture (std::move (onPictureToUse)), offPicture (std::move (offPictureToUse))
{
}

void PedalBody::showSwitchedOn (bool isOn)
{
    const auto& picture = isOn ? onPicture : offPicture;

    if (picture.isValid())
        setImage (picture, juce::RectanglePlacement::stretchToFit);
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
