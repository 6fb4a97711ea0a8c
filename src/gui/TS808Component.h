#pragma once

#include "ParameterControls.h"
#include "PedalBody.h"
#include "ToggleControls.h"

struct TS808Parameters;

namespace Gui
{
// The "Faux-tin" overdrive pedal: overdrive, tone and level knobs over the
// picture, and a footswitch on its enable parameter.
class TS808Component : public juce::Component
{
public:
    TS808Component (juce::AudioProcessorEditor& editor, const TS808Parameters& parameters);

    void resized() override;

    PedalBody& getBody() noexcept { return body; }
    FilmstripToggleButton& getFootswitch() noexcept { return footswitch; }
    AttachedFilmStripSlider& getOverdriveKnob() noexcept { return overdrive; }
    AttachedFilmStripSlider& getToneKnob() noexcept { return tone; }
    AttachedFilmStripSlider& getLevelKnob() noexcept { return level; }

private:
    juce::Image knobStrip;
    PedalBody body;
    FilmstripToggleButton footswitch;
    AttachedFilmStripSlider overdrive, tone, level;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TS808Component)
};
} // namespace Gui
