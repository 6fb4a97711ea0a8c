#pragma once

#include <array>
#include <memory>

#include "ParameterControls.h"
#include "ToggleControls.h"

struct EqParameters;

namespace Gui
{
// The nine-band graphic equaliser unit: a power lever and nine faders. While
// the EQ is off the faders show a greyed strip and ignore the mouse.
class EqComponent : public juce::Component
{
public:
    static constexpr int numBands = 9;

    EqComponent (juce::AudioProcessorEditor& editor, const EqParameters& parameters);

    void resized() override;

    AttachedFilmstripOnOffButton& getPowerSwitch() noexcept { return powerSwitch; }
    AttachedVerticalSlider& getSlider (int band) noexcept { return *sliders[(size_t) band]; }
    // The strip the faders currently draw: the active or the inactive one.
    const juce::Image& getSliderStrip() const noexcept { return currentSliderStrip; }
    const juce::Image& getActiveStrip() const noexcept { return activeStrip; }
    const juce::Image& getInactiveStrip() const noexcept { return inactiveStrip; }

private:
    void showEqSwitchedOn (bool isOn);

    juce::Image powerStrip;
    juce::Image activeStrip, inactiveStrip;
    juce::ImageComponent face;
    juce::Image currentSliderStrip;
    AttachedFilmstripOnOffButton powerSwitch;
    std::array<std::unique_ptr<AttachedVerticalSlider>, numBands> sliders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqComponent)
};
} // namespace Gui
