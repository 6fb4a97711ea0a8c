#pragma once

#include <juce_gui_extra/juce_gui_extra.h>
#include "LookAndFeel.h"
#include "ParameterControls.h"
#include "processor/LevelMeter.h"

namespace Gui
{
using LevelFunction = std::function<LevelValues()>;

// One thin vertical bar showing a channel's RMS level on a -60..0 dB scale;
// it turns red while the level or the section's peak is above full scale.
class GradientLevelMeter : public juce::AnimatedAppComponent
{
public:
    static constexpr int framesPerSecond = 24;
    static constexpr float floorDb = -60.0f;

    explicit GradientLevelMeter (LevelFunction levelFunction);

    // Height of the bar for a level in dB, in a meter `meterHeight` pixels high.
    static float barHeight (float levelDb, float meterHeight) noexcept;
    static juce::Colour barColourFor (const LevelValues& values) noexcept;

    juce::Colour getLastBarColour() const noexcept { return lastBarColour; }

    void update() override;
    void paint (juce::Graphics& g) override;

private:
    LevelFunction levelFunction;
    juce::Colour lastBarColour { juce::Colours::white };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GradientLevelMeter)
};

// The input or output section: the level knob above the two channel meters.
class AudioLevelComponent : public juce::Component
{
public:
    static constexpr int meterTop = 140;

    AudioLevelComponent (juce::AudioProcessorEditor& editor, juce::RangedAudioParameter& levelParameter,
                         LevelFunction firstChannel, LevelFunction secondChannel);
    ~AudioLevelComponent() override;

    AttachedSlider& getKnob() noexcept { return knob; }
    GradientLevelMeter& getFirstMeter() noexcept { return firstMeter; }
    GradientLevelMeter& getSecondMeter() noexcept { return secondMeter; }

    void resized() override;

private:
    LookAndFeelDotRotary lookAndFeel;
    AttachedSlider knob;
    GradientLevelMeter firstMeter;
    GradientLevelMeter secondMeter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioLevelComponent)
};
} // namespace Gui
