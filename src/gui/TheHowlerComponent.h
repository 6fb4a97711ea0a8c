#pragma once

#include "LookAndFeel.h"
#include "ParameterControls.h"
#include "PedalBody.h"
#include "ToggleControls.h"

struct HowlerParameters;

namespace Gui
{
// The Howler's mix knob: a black cap with a cream pointer over a red arc that
// shows how much of the distortion is mixed in.
class HowlerMixLookAndFeel : public HeaderLookAndFeel
{
public:
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
};

// The distortion pedal: the mix knob filling the pedal's display window, and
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
    juce::Label& getMixName() noexcept { return mixName; }

    // The display window printed on the pedal, as shares of the pedal's size.
    static juce::Rectangle<int> displayWindow (int pedalWidth, int pedalHeight) noexcept;

private:
    PedalBody body;
    HowlerMixLookAndFeel lookAndFeel;
    FilmstripToggleButton footswitch;
    juce::Label mixName { {}, "MIX" };
    AttachedSlider mix;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TheHowlerComponent)
};
} // namespace Gui
