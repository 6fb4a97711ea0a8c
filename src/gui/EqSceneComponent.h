#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "EqComponent.h"

struct EqParameters;

namespace Gui
{
// The "EQ" page: the nine-band graphic equaliser unit in front of a photograph.
class EqSceneComponent : public juce::Component
{
public:
    EqSceneComponent (juce::AudioProcessorEditor& editor, const EqParameters& eq);

    void resized() override;

    EqComponent& getEq() noexcept { return eqUnit; }

private:
    juce::ImageComponent background;
    EqComponent eqUnit;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqSceneComponent)
};
} // namespace Gui
