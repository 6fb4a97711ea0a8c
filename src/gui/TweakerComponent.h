#pragma once

#include <array>
#include <memory>

#include "ParameterControls.h"
#include "PedalBody.h"
#include "ToggleControls.h"

struct TweakerParameters;

namespace Gui
{
// The five-band EQ pedal: level, high, high-mid, low-mid and low knobs over
// the picture, and a footswitch on its enable parameter.
class TweakerComponent : public juce::Component
{
public:
    // In the order the knobs are built and stacked.
    enum Knob
    {
        levelKnob,
        highKnob,
        highMidKnob,
        lowMidKnob,
        lowKnob,
        numKnobs
    };

    TweakerComponent (juce::AudioProcessorEditor& editor, const TweakerParameters& parameters);

    void resized() override;

    PedalBody& getBody() noexcept { return body; }
    FilmstripToggleButton& getFootswitch() noexcept { return footswitch; }
    AttachedFilmStripSlider& getKnob (Knob which) noexcept { return *knobs[(size_t) which]; }

private:
    juce::Image knobStrip;
    PedalBody body;
    FilmstripToggleButton footswitch;
    std::array<std::unique_ptr<AttachedFilmStripSlider>, numKnobs> knobs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TweakerComponent)
};
} // namespace Gui
