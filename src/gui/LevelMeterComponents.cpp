#include "LevelMeterComponents.h"

namespace Gui
{
namespace
{
juce::String markText (float markDb)
{
    return juce::String ((int) markDb);
}
} // namespace

GradientLevelMeter::GradientLevelMeter (LevelFunction function)
    : levelFunction (std::move (function))
{
    // The well is translucent over the page photograph, so the meter must not
    // promise to cover every pixel itself.
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
    setFramesPerSecond (framesPerSecond);
}

float GradientLevelMeter::barHeight (float levelDb, float meterHeight) noexcept
{
    return juce::jmax (0.0f, juce::jmin (meterHeight, meterHeight * (levelDb - floorDb) / -floorDb));
}

bool GradientLevelMeter::isOverFullScale (const LevelValues& values) noexcept
{
    return values.peak > 0.0f || values.level > 0.0f;
}

juce::Colour GradientLevelMeter::zoneColour (float levelDb) noexcept
{
    const juce::Colour green (0xff4cc35a), amber (0xffe9b43c), orange (0xfff07a2c);

    if (levelDb < -18.0f)
        return green;
    if (levelDb < -6.0f)
        return green.interpolatedWith (amber, (levelDb + 18.0f) / 12.0f);
    return amber.interpolatedWith (orange, juce::jlimit (0.0f, 1.0f, (levelDb + 6.0f) / 6.0f));
}

void GradientLevelMeter::update()
{
    repaint();
}

void GradientLevelMeter::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const auto well = getLocalBounds().toFloat();

    g.setColour (juce::Colour (0xe0080808));
    g.fillRect (well);

    const auto values = levelFunction != nullptr ? levelFunction() : LevelValues {};
    lastDrawnOver = isOverFullScale (values);

    const auto bar = barHeight (values.level, height);

    if (bar > 0.0f)
    {
        if (lastDrawnOver)
        {
            g.setColour (juce::Colour (Palette::lampRed));
        }
        else
        {
            // The colours stay fixed to the scale: the top of a bar shows its zone.
            juce::ColourGradient gradient (zoneColour (floorDb), 0.0f, height, zoneColour (0.0f), 0.0f, 0.0f, false);
            gradient.addColour (1.0 - 18.0 / 60.0, zoneColour (-18.0f));
            gradient.addColour (1.0 - 6.0 / 60.0, zoneColour (-6.0f));
            g.setGradientFill (gradient);
        }

        g.fillRect (0.0f, height - bar, width, bar);
    }

    // The marks across the well, so the bar can be read against the scale.
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    for (auto markDb : scaleMarksDb)
        if (markDb > floorDb && markDb < 0.0f)
            g.fillRect (0.0f, height - barHeight (markDb, height), width, 1.0f);

    g.setColour (juce::Colour (Palette::plateEdge));
    g.drawRect (well, 1.0f);
}

//==============================================================================
MeterScale::MeterScale()
{
    setInterceptsMouseClicks (false, false);
}

void MeterScale::setMeterArea (juce::Rectangle<int> areaInParent)
{
    meterArea = areaInParent;
    repaint();
}

void MeterScale::paint (juce::Graphics& g)
{
    const auto top = (float) (meterArea.getY() - getY());
    const auto height = (float) meterArea.getHeight();
    const auto fontHeight = juce::jlimit (7.0f, 14.0f, (float) getWidth() * 0.42f);

    g.setFont (juce::Font (fontHeight));
    g.setColour (juce::Colour (Palette::dimPrint));

    for (auto markDb : GradientLevelMeter::scaleMarksDb)
    {
        const auto y = top + height - GradientLevelMeter::barHeight (markDb, height);
        g.drawText (markText (markDb), juce::Rectangle<float> (0.0f, y - fontHeight * 0.5f, (float) getWidth(), fontHeight),
                    juce::Justification::centred, false);
    }
}

//==============================================================================
ClipLamp::ClipLamp (ClipCountFunction count)
    : clipCount (std::move (count))
{
    setTooltip ("Clip: lights when the level goes over full scale; click to reset");
    if (clipCount != nullptr)
    {
        lastCount = clipCount();
        startTimerHz (pollHz);
    }
}

ClipLamp::~ClipLamp()
{
    stopTimer();
}

void ClipLamp::refresh (double nowMilliseconds)
{
    const auto count = clipCount != nullptr ? clipCount() : lastCount;

    if (count != lastCount)
    {
        lastCount = count;
        lastClipMilliseconds = nowMilliseconds;
    }

    const auto shouldLight = lastClipMilliseconds > 0.0 && nowMilliseconds - lastClipMilliseconds < holdMilliseconds;

    if (shouldLight != lit)
    {
        lit = shouldLight;
        repaint();
    }
}

void ClipLamp::timerCallback()
{
    refresh (juce::Time::getMillisecondCounterHiRes());
}

void ClipLamp::mouseUp (const juce::MouseEvent&)
{
    lastClipMilliseconds = 0.0;
    lit = false;
    repaint();
}

void ClipLamp::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    const auto lamp = area.withSizeKeepingCentre (area.getHeight() * 0.6f, area.getHeight() * 0.6f);
    const juce::Colour red (Palette::lampRed);

    if (lit)
    {
        g.setGradientFill (juce::ColourGradient (red.withAlpha (0.55f), area.getCentre(), red.withAlpha (0.0f),
                                                 area.getCentre().translated (area.getHeight() * 0.5f, 0.0f), true));
        g.fillEllipse (area.withSizeKeepingCentre (area.getHeight(), area.getHeight()));
    }

    g.setGradientFill (juce::ColourGradient (lit ? red.brighter (0.6f) : juce::Colour (0xff4a1410),
                                             lamp.getCentre().translated (-lamp.getWidth() * 0.15f, -lamp.getHeight() * 0.15f),
                                             lit ? red : juce::Colour (0xff1e0806), lamp.getBottomRight(), true));
    g.fillEllipse (lamp);
    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.drawEllipse (lamp, 1.0f);
}

//==============================================================================
AudioLevelComponent::AudioLevelComponent (juce::AudioProcessorEditor& editor,
                                          juce::RangedAudioParameter& levelParameter,
                                          LevelFunction firstChannel, LevelFunction secondChannel,
                                          ClipCountFunction clipCount)
    : name ({}, levelParameter.getName (32)),
      knob (editor, levelParameter, false),
      clipLamp (std::move (clipCount)),
      firstMeter (std::move (firstChannel)),
      secondMeter (std::move (secondChannel))
{
    setLookAndFeel (&lookAndFeel);
    name.setJustificationType (juce::Justification::centred);
    name.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (name);
    addAndMakeVisible (knob);
    addAndMakeVisible (clipLamp);
    addAndMakeVisible (firstMeter);
    addAndMakeVisible (secondMeter);
    addAndMakeVisible (scale);
}

AudioLevelComponent::~AudioLevelComponent()
{
    setLookAndFeel (nullptr);
}

void AudioLevelComponent::paint (juce::Graphics& g)
{
    drawPlate (g, getLocalBounds().toFloat(), (float) getWidth() * 0.08f);
}

void AudioLevelComponent::resized()
{
    const auto scaleX = (float) getWidth() / designWidth;
    const auto scaleY = (float) getHeight() / designHeight;
    auto design = [scaleX, scaleY] (float x, float y, float w, float h)
    {
        return juce::Rectangle<float> (x * scaleX, y * scaleY, w * scaleX, h * scaleY).toNearestInt();
    };

    name.setBounds (design (4.0f, 6.0f, 88.0f, 20.0f));
    knob.setBounds (design (4.0f, 26.0f, 88.0f, 82.0f));
    knob.getSlider().setTextBoxStyle (juce::Slider::TextBoxBelow, true, juce::roundToInt (84.0f * scaleX),
                                      juce::roundToInt (20.0f * scaleY));
    clipLamp.setBounds (design (40.0f, 112.0f, 16.0f, 16.0f));

    const auto meters = design (26.0f, 134.0f, 44.0f, 178.0f);
    const auto barWidth = juce::roundToInt (9.0f * scaleX);
    firstMeter.setBounds (meters.withWidth (barWidth));
    secondMeter.setBounds (meters.withLeft (meters.getRight() - barWidth));
    // Room above and below the bars for half a number at 0 and at -60 dB.
    const auto textRoom = juce::roundToInt (8.0f * scaleY);
    scale.setBounds (firstMeter.getRight(), meters.getY() - textRoom, secondMeter.getX() - firstMeter.getRight(),
                     meters.getHeight() + 2 * textRoom);
    scale.setMeterArea (meters);
}
} // namespace Gui
