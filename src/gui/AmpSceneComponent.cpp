#include "AmpSceneComponent.h"
#include "BinaryData.h"
#include "Filmstrip.h"
#include "stages/amp/AmpParameters.h"
#include "processor/MainProcessor.h"

namespace Gui
{
namespace
{
int truncated (double value) noexcept
{
    return (int) value;
}
} // namespace

AmpSceneComponent::AmpSceneComponent (const MainProcessor& processorToPoll, juce::AudioProcessorEditor& editor,
                                      const AmpParameters& amp)
    : processor (processorToPoll),
      knobStrip (loadEmbeddedImage (BinaryData::knobjcmspritesheet_png, BinaryData::knobjcmspritesheet_pngSize)),
      gateOpenImage (loadEmbeddedImage (BinaryData::TheBeastGateOpen_png, BinaryData::TheBeastGateOpen_pngSize)),
      gateClosedImage (
          loadEmbeddedImage (BinaryData::TheBeastGateClosed_png, BinaryData::TheBeastGateClosed_pngSize)),
      powerSwitch (*amp.ampEnabled, {})
{
    const std::array<juce::RangedAudioParameter*, numKnobs> parameters { amp.presence, amp.bass,   amp.middle,
                                                                         amp.treble,   amp.master, amp.preamp,
                                                                         amp.gateThreshold, amp.assault.mixAssault };
    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i] = std::make_unique<AttachedFilmStripSlider> (editor, *parameters[i], knobStrip);

    powerSwitch.setFilmstripImage (
        loadEmbeddedImage (BinaryData::PowerStandbySpritesheet_png, BinaryData::PowerStandbySpritesheet_pngSize));
    background.setImage (loadEmbeddedImage (BinaryData::VantorDefault_jpg, BinaryData::VantorDefault_jpgSize),
                         juce::RectanglePlacement::stretchToFit);
    gateLamp.setImage (gateClosedImage);

    startTimerHz (lampRefreshHz);

    addAndMakeVisible (background);
    addAndMakeVisible (gateLamp);
    addAndMakeVisible (powerSwitch);
    for (auto& knob : knobs)
        addAndMakeVisible (*knob);
}

AmpSceneComponent::~AmpSceneComponent()
{
    stopTimer();
}

int AmpSceneComponent::knobSizeForHeight (int height) noexcept
{
    const auto proportion = juce::jlimit (0.0f, 1.0f, (float) truncated (truncated (height * 0.5) * 0.18) * 0.01f);
    return truncated (2.0 + 90.0 * proportion);
}

void AmpSceneComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    background.setBoundsRelative (0.0f, 0.0f, 1.0f, 1.0f);
    powerSwitch.setBounds (truncated (w * 0.12), truncated (h * 0.65), truncated (w * 0.085), truncated (h * 0.095));

    const auto knobSize = knobSizeForHeight (h);
    const auto firstX = truncated (w * 0.3165);
    const auto y = truncated (h * 0.701);
    const auto step = truncated (truncated (w * 0.85) * 0.0555);

    auto place = [knobSize] (juce::Component& component, int centreX, int centreY)
    {
        component.setSize (knobSize, knobSize);
        component.setCentrePosition (centreX, centreY);
    };

    for (int i = presenceKnob; i <= preampKnob; ++i)
        place (*knobs[(size_t) i], firstX + i * step, y);

    const auto preampX = firstX + 5 * step;
    gateLamp.setSize (knobSize - truncated (w * 0.008), knobSize - truncated (h * 0.027));
    gateLamp.setCentrePosition (preampX + truncated (step * 1.9), y + truncated (h * 0.007));

    const auto gateX = preampX + truncated (step * 2.91);
    place (*knobs[gateThresholdKnob], gateX, y);
    place (*knobs[mixAssaultKnob], gateX + truncated (step * 1.09), y);
}

void AmpSceneComponent::refreshGateLamp()
{
    const auto& wanted = processor.isGateClosed() ? gateClosedImage : gateOpenImage;
    if (gateLamp.getImage() != wanted)
        gateLamp.setImage (wanted);
}

bool AmpSceneComponent::isLampShowingClosed() const
{
    return gateLamp.getImage() == gateClosedImage;
}
} // namespace Gui
