#pragma once

#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ValueText.h"

namespace Gui
{
// The slider every knob and fader of the editor is made of. It writes its
// value as its readout says (ValueText.h), moves ten times finer while Shift is
// held during a drag (pressing or releasing Shift mid-drag never jumps), and
// steps on the mouse wheel in round amounts of the number the player reads:
// from 6.37 one notch up lands on 6.5, not on 6.87.
class PlayerSlider : public juce::Slider
{
public:
    static constexpr double fineDragFactor = 0.1;
    // A smooth (trackpad) scroll of this much counts as one notch.
    static constexpr float smoothDeltaPerNotch = 0.2f;

    PlayerSlider() = default;

    // After the parameter attachment, which installs the host's text.
    void setReadout (Readout readoutToUse);
    const std::optional<Readout>& getReadout() const noexcept { return readout; }
    // Whether the value text starts with the control's name (for a knob
    // with nothing beside it that says which it is).
    void setNamesItself (bool shouldName);

    juce::String getTextFromValue (double value) override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

private:
    int notchesOf (const juce::MouseWheelDetails& wheel);

    std::optional<Readout> readout;
    bool namesItself = false;
    // Where the drag would be without fine movement, and the real mouse's last position.
    juce::Point<float> dragPosition, lastMousePosition;
    float smoothDelta = 0.0f;
    juce::Time lastWheelTime;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayerSlider)
};
} // namespace Gui
