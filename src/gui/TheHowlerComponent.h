#pragma once

#include "LookAndFeel.h"
#include "ParameterControls.h"
#include "PedalBody.h"
#include "ToggleControls.h"

struct HowlerParameters;

namespace Gui
{
// The distortion pedal: a drawn mix knob with its name over the picture, and
// a footswitch on its enable parameter. Its other settings have no control.
class TheHowlerComponent : public juce::Component
{
public:
    TheHowlerComponent (juce::AudioProcessorEditor& editor, const HowlerParameters& parameters);
    ~TheHowlerComponent() override;

    void resized() override;

    PedalBody& getBody() noexcept { return body; }
    FilmstripToggleButton& getFootswitch() noexcept { return footswitch; }
    AttachedSlider& getMixKnob() noexcept { return mix; }

private:
    PedalBody body;
    LookAndFeelLineRotary lookAndFeel;
    FilmstripToggleButton footswitch;
    AttachedSlider mix;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TheHowlerComponent)
};
} // namespace Gui
