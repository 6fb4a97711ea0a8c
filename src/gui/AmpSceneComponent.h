#pragma once

#include <array>
#include <atomic>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "ParameterControls.h"
#include "ToggleControls.h"
#include "neural/NoiseGate.h"

class MainAudioProcessor;
struct AmpParameters;
struct AssaultParameters;

// The "Amp" page: the amp head with its eight knobs, power switch and a lamp
// that shows whether the noise gate is closing.
class AmpSceneComponent : public juce::Component,
                          public Vantor::NoiseGate<float>::Listener,
                          private juce::AsyncUpdater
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

    AmpSceneComponent (MainAudioProcessor& processor, juce::AudioProcessorEditor& editor, const AmpParameters& amp,
                       const AssaultParameters& assault);
    ~AmpSceneComponent() override;

    void resized() override;

    // Audio thread, once per sample and channel: only a change costs anything.
    void gateStateChanged (Vantor::NoiseGate<float>& gate, bool isClosed) override;

    // Edge length of the knobs for a scene of the given height.
    static int knobSizeForHeight (int height) noexcept;

    AttachedFilmStripSlider& getKnob (Knob which) noexcept { return *knobs[(size_t) which]; }
    Gui::AttachedFilmstripOnOffButton& getPowerSwitch() noexcept { return powerSwitch; }
    juce::ImageComponent& getGateLamp() noexcept { return gateLamp; }
    bool isLampShowingClosed() const;

private:
    void handleAsyncUpdate() override;

    Vantor::NoiseGate<float>& noiseGate;
    juce::Image knobStrip;
    juce::ImageComponent background;
    juce::ImageComponent gateLamp;
    juce::Image gateOpenImage, gateClosedImage;
    Gui::AttachedFilmstripOnOffButton powerSwitch;
    std::array<std::unique_ptr<AttachedFilmStripSlider>, numKnobs> knobs;
    std::atomic<bool> gateClosed { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmpSceneComponent)
};
