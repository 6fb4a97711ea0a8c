#pragma once

#include <array>
#include <atomic>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "AmpModelSelector.h"
#include "InputJacks.h"
#include "ParameterControls.h"
#include "StandbySwitch.h"
#include "ToggleControls.h"

class MainProcessor;
class TunerTap;
struct AmpParameters;

namespace Gui
{
// The "Amp" page: the amp head with its eight knobs, power switch, a lamp
// that shows whether the noise gate is closing, and the model selector; a
// model file dropped anywhere on the page is loaded into the amp.
class AmpSceneComponent : public juce::Component,
                          public juce::FileDragAndDropTarget,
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

    // The power box's picture: POWER (the amp's switch) on its left, STANDBY
    // (the output's mute) from this share of its width on.
    static constexpr float standbyPartStart = 0.56f;

    AmpSceneComponent (MainProcessor& processor, TunerTap& tuner, juce::AudioProcessorEditor& editor,
                       const AmpParameters& amp, FileDialogs& fileDialogs);
    ~AmpSceneComponent() override;

    void resized() override;

    // One model file (by its extension) is taken; the loader decides whether
    // it can be used.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // Message thread: shows the gate's current state. The lamp's timer calls
    // it; the audio thread never reaches the editor.
    void refreshGateLamp();

    // Edge length of the knobs for a scene of the given height.
    static int knobSizeForHeight (int height) noexcept;

    // What the ACTIVE lamp shows: dark while the amp (and so its gate) is
    // off, green while the gate lets the guitar through, red while it closes.
    enum class Lamp
    {
        dark,
        open,
        closed
    };

    AttachedFilmStripSlider& getKnob (Knob which) noexcept { return *knobs[(size_t) which]; }
    AttachedFilmstripOnOffButton& getPowerSwitch() noexcept { return powerSwitch; }
    StandbySwitch& getStandbySwitch() noexcept { return standbySwitch; }
    juce::ImageComponent& getGateLamp() noexcept { return gateLamp; }
    InputJacks& getInputJacks() noexcept { return inputJacks; }
    AmpModelSelector& getModelSelector() noexcept { return modelSelector; }
    bool isLampShowingClosed() const;
    Lamp getLampShown() const;

private:
    static constexpr int lampRefreshHz = 30;

    void timerCallback() override { refreshGateLamp(); }

    const MainProcessor& processor;
    const juce::AudioParameterBool& ampEnabled;
    juce::Image knobStrip;
    juce::ImageComponent background;
    juce::ImageComponent gateLamp;
    InputJacks inputJacks;
    juce::Image gateOpenImage, gateClosedImage, gateDarkImage;
    AttachedFilmstripOnOffButton powerSwitch;
    StandbySwitch standbySwitch;
    std::array<std::unique_ptr<AttachedFilmStripSlider>, numKnobs> knobs;
    AmpModelSelector modelSelector;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmpSceneComponent)
};
} // namespace Gui
