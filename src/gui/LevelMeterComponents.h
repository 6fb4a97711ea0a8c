#pragma once

#include <juce_gui_extra/juce_gui_extra.h>
#include "LookAndFeel.h"
#include "ParameterControls.h"
#include "processor/LevelMeter.h"

namespace Gui
{
using LevelFunction = std::function<LevelValues()>;
using ClipCountFunction = std::function<std::uint32_t()>;

// One vertical bar showing a channel's RMS level on a -60..0 dB scale, in a
// dark well with the scale's marks across it. The bar's colour follows the
// level (green, amber near full scale); it turns red while the level or the
// section's peak is above full scale.
class GradientLevelMeter : public juce::AnimatedAppComponent
{
public:
    static constexpr int framesPerSecond = 24;
    static constexpr float floorDb = -60.0f;
    // The marks of the scale beside the meters, top to bottom.
    static constexpr std::array<float, 7> scaleMarksDb { 0.0f, -6.0f, -12.0f, -24.0f, -36.0f, -48.0f, -60.0f };

    explicit GradientLevelMeter (LevelFunction levelFunction);

    // Height of the bar for a level in dB, in a meter `meterHeight` pixels high.
    static float barHeight (float levelDb, float meterHeight) noexcept;
    static bool isOverFullScale (const LevelValues& values) noexcept;
    // The colour the bar has at a level, below full scale.
    static juce::Colour zoneColour (float levelDb) noexcept;

    bool wasLastDrawnOver() const noexcept { return lastDrawnOver; }

    void update() override;
    void paint (juce::Graphics& g) override;

private:
    LevelFunction levelFunction;
    bool lastDrawnOver = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GradientLevelMeter)
};

// The dB numbers of the meters' marks, drawn between the two bars. The marks
// line up with meters of the same top and height as this component's
// `meterArea`.
class MeterScale : public juce::Component
{
public:
    MeterScale();

    void setMeterArea (juce::Rectangle<int> areaInParent);
    void paint (juce::Graphics& g) override;

private:
    juce::Rectangle<int> meterArea;
};

// A lamp that lights when the section clips and holds for two seconds after
// the last clip; a click puts it out at once.
class ClipLamp : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    static constexpr double holdMilliseconds = 2000.0;
    static constexpr int pollHz = 30;

    explicit ClipLamp (ClipCountFunction clipCount);
    ~ClipLamp() override;

    // Reads the clip count; `nowMilliseconds` is the time of the reading.
    void refresh (double nowMilliseconds);
    bool isLit() const noexcept { return lit; }

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    void timerCallback() override;

    ClipCountFunction clipCount;
    std::uint32_t lastCount = 0;
    double lastClipMilliseconds = 0.0;
    bool lit = false;
};

// The input or output section on its plate: name, level knob with its value,
// the clip lamp, and the two channel meters with their scale between them.
// Everything is laid out on a 96 x 322 design grid and scales with the section.
class AudioLevelComponent : public juce::Component
{
public:
    static constexpr float designWidth = 96.0f;
    static constexpr float designHeight = 322.0f;

    AudioLevelComponent (juce::AudioProcessorEditor& editor, juce::RangedAudioParameter& levelParameter,
                         LevelFunction firstChannel, LevelFunction secondChannel, ClipCountFunction clipCount = {});
    ~AudioLevelComponent() override;

    AttachedSlider& getKnob() noexcept { return knob; }
    juce::Label& getName() noexcept { return name; }
    GradientLevelMeter& getFirstMeter() noexcept { return firstMeter; }
    GradientLevelMeter& getSecondMeter() noexcept { return secondMeter; }
    MeterScale& getScale() noexcept { return scale; }
    ClipLamp& getClipLamp() noexcept { return clipLamp; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    HeaderLookAndFeel lookAndFeel;
    juce::Label name;
    AttachedSlider knob;
    ClipLamp clipLamp;
    GradientLevelMeter firstMeter;
    GradientLevelMeter secondMeter;
    MeterScale scale;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioLevelComponent)
};
} // namespace Gui
