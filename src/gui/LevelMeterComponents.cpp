#include "LevelMeterComponents.h"

namespace Gui
{
GradientLevelMeter::GradientLevelMeter (LevelFunction function)
    : levelFunction (std::move (function))
{
    // The background is translucent over the page photograph, so the meter
    // must not promise to cover every pixel itself.
    setOpaque (false);
    setFramesPerSecond (framesPerSecond);
}

float GradientLevelMeter::barHeight (float levelDb, float meterHeight) noexcept
{
    return juce::jmax (0.0f, juce::jmin (meterHeight, meterHeight * (levelDb - floorDb) / -floorDb));
}

juce::Colour GradientLevelMeter::barColourFor (const LevelValues& values) noexcept
{
    return values.peak > 0.0f || values.level > 0.0f ? juce::Colours::red : juce::Colours::white;
}

void GradientLevelMeter::update()
{
    repaint();
}

void GradientLevelMeter::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    g.setColour (juce::Colour (0xff555555).withAlpha (0.5f));
    g.fillRect (0.0f, 0.0f, width, height);

    const auto values = levelFunction != nullptr ? levelFunction() : LevelValues {};
    lastBarColour = barColourFor (values);

    const auto bar = barHeight (values.level, height);

    if (bar > 0.0f)
    {
        g.setColour (lastBarColour);
        g.fillRect (0.0f, height - bar, width, bar);
    }
}

//==============================================================================
AudioLevelComponent::AudioLevelComponent (juce::AudioProcessorEditor& editor,
                                          juce::RangedAudioParameter& levelParameter,
                                          LevelFunction firstChannel, LevelFunction secondChannel)
    : knob (editor, levelParameter, true),
      firstMeter (std::move (firstChannel)),
      secondMeter (std::move (secondChannel))
{
    knob.setLookAndFeel (&lookAndFeel);
    firstMeter.setLookAndFeel (&lookAndFeel);
    secondMeter.setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (knob);
    addAndMakeVisible (firstMeter);
    addAndMakeVisible (secondMeter);
}

AudioLevelComponent::~AudioLevelComponent()
{
    secondMeter.setLookAndFeel (nullptr);
    firstMeter.setLookAndFeel (nullptr);
    knob.setLookAndFeel (nullptr);
}

void AudioLevelComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    knob.setBounds (0, w / 2 - 41, 82, 160);

    // The meters end at the section's bottom edge, so the whole -60..0 dB
    // scale stays visible at every editor size.
    const auto meterHeight = juce::jmax (0, juce::jmin ((int) ((float) h * 0.8f), h - meterTop));
    firstMeter.setBounds (34, meterTop, 6, meterHeight);
    secondMeter.setBounds (44, meterTop, 6, meterHeight);
}
} // namespace Gui
