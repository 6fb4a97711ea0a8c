#include "PlayerSlider.h"

namespace Gui
{
void PlayerSlider::setReadout (Readout readoutToUse)
{
    readout = std::move (readoutToUse);
    // The readout carries the unit; a suffix would say it twice.
    setTextValueSuffix ({});
    textFromValueFunction = nullptr;
    updateText();
}

void PlayerSlider::setNamesItself (bool shouldName)
{
    namesItself = shouldName;
    updateText();
}

juce::String PlayerSlider::getTextFromValue (double value)
{
    if (! readout.has_value())
        return juce::Slider::getTextFromValue (value);

    return namesItself ? readout->namedText ((float) value) : readout->text ((float) value);
}

void PlayerSlider::mouseDown (const juce::MouseEvent& event)
{
    dragPosition = lastMousePosition = event.position;
    juce::Slider::mouseDown (event);
}

void PlayerSlider::mouseDrag (const juce::MouseEvent& event)
{
    // The framework's drag is measured from where it started; handing it a
    // position that moved only a tenth as far while Shift is down makes the
    // value move a tenth as far, and a change of Shift mid-drag carries on
    // from where the value is.
    const auto moved = event.position - lastMousePosition;
    lastMousePosition = event.position;
    dragPosition += moved * (float) (event.mods.isShiftDown() ? fineDragFactor : 1.0);
    juce::Slider::mouseDrag (event.withNewPosition (dragPosition));
}

int PlayerSlider::notchesOf (const juce::MouseWheelDetails& wheel)
{
    const auto delta = (std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY)
                       * (wheel.isReversed ? -1.0f : 1.0f);

    if (! wheel.isSmooth)
        return delta > 0.0f ? 1 : (delta < 0.0f ? -1 : 0);

    // A trackpad sends many small deltas: whole notches of them step.
    smoothDelta += delta;
    // A hair of tolerance: four deltas of a quarter notch make one notch.
    const auto notchesSoFar = smoothDelta / smoothDeltaPerNotch;
    const auto notches = (int) (notchesSoFar + (notchesSoFar > 0.0f ? 1.0e-3f : -1.0e-3f));
    smoothDelta -= (float) notches * smoothDeltaPerNotch;
    return notches;
}

void PlayerSlider::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (! readout.has_value() || ! isEnabled() || ! isScrollWheelEnabled() || event.mods.isAnyMouseButtonDown())
    {
        juce::Slider::mouseWheelMove (event, wheel);
        return;
    }

    // Some systems deliver one wheel event twice.
    if (event.eventTime == lastWheelTime)
        return;
    lastWheelTime = event.eventTime;

    const auto notches = notchesOf (wheel);
    if (notches == 0)
        return;

    const auto target = readout->valueAfterWheel (getValue(), notches, event.mods.isShiftDown());
    if (target == getValue())
        return;

    // One notch is one complete gesture for the host.
    const ScopedDragNotification gesture (*this);
    setValue (target, juce::sendNotificationSync);
}
} // namespace Gui
