#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "IRLoaderComponent.h"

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

private:
    juce::ImageComponent background;
    IRLoaderComponent leftLoader;
    IRLoaderComponent rightLoader;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabinetSceneComponent)
};
} // namespace Gui
