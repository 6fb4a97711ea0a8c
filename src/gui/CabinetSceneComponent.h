#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "IRLoaderComponent.h"
#include "SectionOffNotice.h"

class ImpulseResponseProcessor;
struct IRParameters;

namespace Gui
{
class FileDialogs;

// The "Cabinet" page: the speaker cabinet with one loader panel per cabinet
// path, the left path's on the left.
class CabinetSceneComponent : public juce::Component
{
public:
    CabinetSceneComponent (ImpulseResponseProcessor& cabinet, juce::AudioProcessorEditor& editor,
                           const IRParameters& impulseResponse, FileDialogs& fileDialogs);

    void resized() override;

    IRLoaderComponent& getLeftLoader() noexcept { return leftLoader; }
    IRLoaderComponent& getRightLoader() noexcept { return rightLoader; }
    SectionOffNotice& getCabinetOffNotice() noexcept { return cabinetOffNotice; }

    // How faint the panels are while the cabinet is off.
    static constexpr float restingAlpha = 0.45f;

private:
    // While the cabinet is off neither path plays: the panels (and their ON
    // lamps) fade and rest until it is on again.
    void showCabinetSwitchedOn (bool isOn);

    juce::ImageComponent background;
    IRLoaderComponent leftLoader;
    IRLoaderComponent rightLoader;
    SectionOffNotice cabinetOffNotice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabinetSceneComponent)
};
} // namespace Gui
