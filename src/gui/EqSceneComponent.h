#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "EqComponent.h"
#include "TunerDisplay.h"

struct EqParameters;

namespace Gui
{
// The "EQ" page: the nine-band graphic equaliser unit in front of a photograph.
class EqSceneComponent : public juce::Component
{
public:
    EqSceneComponent (juce::AudioProcessorEditor& editor, const EqParameters& eq, TunerTap& tuner);

    void resized() override;

    EqComponent& getEq() noexcept { return eqUnit; }
    TunerDisplay& getTunerDisplay() noexcept { return tunerDisplay; }
    TunerMuteSwitch& getTunerMute() noexcept { return tunerMute; }

private:
    juce::ImageComponent background;
    EqComponent eqUnit;
    TunerDisplay tunerDisplay;
    TunerMuteSwitch tunerMute;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqSceneComponent)
};
} // namespace Gui
