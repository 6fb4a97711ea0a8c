#pragma once

#include <array>
#include <atomic>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "ParameterControls.h"
#include "ToggleControls.h"

class MainProcessor;
struct AmpParameters;

namespace Gui
{
// The "Amp" page: the amp head with its eight knobs, power switch and a lamp
// that shows whether the noise gate is closing.
class AmpSceneComponent : public juce::Component,
                          private juce::Timer
{
public:
    // In the order the knobs are built and stacked.
    enum Knob
    {
        presenceKnob,
        bassKnob,
        midKnob,
        trebleKnob,
        masterKnob,
        preampKnob,
        gateThresholdKnob,
        mixAssaultKnob,
        numKnobs
    };

    AmpSceneComponent (const MainProcessor& processor, juce::AudioProcessorEditor& editor, const AmpParameters& amp);
    ~AmpSceneComponent() override;

    void resized() override;

    // Message thread: shows the gate's current state. The lamp's timer calls
    // it; the audio thread never reaches the editor.
    void refreshGateLamp();

    // Edge length of the knobs for a scene of the given height.
    static int knobSizeForHeight (int height) noexcept;

    AttachedFilmStripSlider& getKnob (Knob which) noexcept { return *knobs[(size_t) which]; }
    AttachedFilmstripOnOffButton& getPowerSwitch() noexcept { return powerSwitch; }
    juce::ImageComponent& getGateLamp() noexcept { return gateLamp; }
    bool isLampShowingClosed() const;

private:
    static constexpr int lampRefreshHz = 30;

    void timerCallback() override { refreshGateLamp(); }

    const MainProcessor& processor;
    juce::Image knobStrip;
    juce::ImageComponent background;
    juce::ImageComponent gateLamp;
    juce::Image gateOpenImage, gateClosedImage;
    AttachedFilmstripOnOffButton powerSwitch;
    std::array<std::unique_ptr<AttachedFilmStripSlider>, numKnobs> knobs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmpSceneComponent)
};
} // namespace Gui
