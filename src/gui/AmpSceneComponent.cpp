#include "AmpSceneComponent.h"
#include "BinaryData.h"
#include "Filmstrip.h"
#include "ModelSelection.h"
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

// The input jacks of the picture on the 1300 x 650 design grid: the area the
// plugged cable hangs in, the jacks' centres and radius.
constexpr float designWidth = 1300.0f;
constexpr float designHeight = 650.0f;
const juce::Rectangle<float> jacksAreaOnDesign { 270.0f, 440.0f, 100.0f, 210.0f };
const juce::Point<float> highJackOnDesign { 306.0f, 458.0f };
const juce::Point<float> lowJackOnDesign { 349.5f, 458.5f };
constexpr float jackRadiusOnDesign = 7.0f;

// The lamp with its light off: the red glass darkened, as the power box's
// unlit lamp is.
juce::Image unlit (const juce::Image& lit)
{
    constexpr float unlitBrightness = 0.28f;
    auto dark = lit.createCopy();
    for (int y = 0; y < dark.getHeight(); ++y)
        for (int x = 0; x < dark.getWidth(); ++x)
        {
            const auto colour = dark.getPixelAt (x, y);
            dark.setPixelAt (x, y, colour.withMultipliedBrightness (unlitBrightness).withMultipliedSaturation (0.7f));
        }
    return dark;
}

// Every knob of the faceplate is printed 0 to 10; the readout says that
// number first and what it means after it.
Readout readoutOf (AmpSceneComponent::Knob knob, const juce::RangedAudioParameter& parameter)
{
    auto readout = Readout::of (parameter).printedZeroToTen();

    switch (knob)
    {
        case AmpSceneComponent::preampKnob:
            return readout;
        case AmpSceneComponent::gateThresholdKnob:
        {
            // The gate's threshold is the knob's mirror image about the bottom
            // of its range: the knob at -80 is a 0 dB threshold, the further
            // it is turned up the less the gate closes.
            const auto bottom = parameter.getNormalisableRange().start;
            return readout.inUnit ("dB", "threshold", [bottom] (float value) { return bottom - value; });
        }
        case AmpSceneComponent::mixAssaultKnob:
            return readout.named ("Assault").inUnit ("%");
        default:
            return readout.inUnit ("dB");
    }
}
} // namespace

AmpSceneComponent::AmpSceneComponent (MainProcessor& processorToPoll, TunerTap& tuner,
                                      juce::AudioProcessorEditor& editor, const AmpParameters& amp,
                                      FileDialogs& fileDialogs)
    : processor (processorToPoll),
      ampEnabled (*amp.ampEnabled),
      knobStrip (loadEmbeddedImage (BinaryData::knobjcmspritesheet_png, BinaryData::knobjcmspritesheet_pngSize)),
      gateOpenImage (loadEmbeddedImage (BinaryData::TheBeastGateOpen_png, BinaryData::TheBeastGateOpen_pngSize)),
      gateClosedImage (
          loadEmbeddedImage (BinaryData::TheBeastGateClosed_png, BinaryData::TheBeastGateClosed_pngSize)),
      gateDarkImage (unlit (gateClosedImage)),
      powerSwitch (*amp.ampEnabled, {}),
      standbySwitch (tuner),
      modelSelector (processorToPoll.getAmp(), fileDialogs)
{
    const std::array<juce::RangedAudioParameter*, numKnobs> parameters { amp.presence, amp.bass,   amp.middle,
                                                                         amp.treble,   amp.master, amp.preamp,
                                                                         amp.gateThreshold, amp.assault.mixAssault };
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i] = std::make_unique<AttachedFilmStripSlider> (editor, *parameters[i], knobStrip);
        knobs[i]->setReadout (readoutOf ((Knob) i, *parameters[i]));
    }

    const auto powerBox =
        loadEmbeddedImage (BinaryData::PowerStandbySpritesheet_png, BinaryData::PowerStandbySpritesheet_pngSize);
    powerSwitch.setFilmstripImage (powerBox);
    powerSwitch.setFramePart ({ 0.0f, 0.0f, standbyPartStart, 1.0f });
    powerSwitch.setTooltip ("Power: switches the amp (and its gate) on or off; the lamp beside it shows it");
    standbySwitch.setFilmstripImage (powerBox, { standbyPartStart, 0.0f, 1.0f - standbyPartStart, 1.0f });
    background.setImage (loadEmbeddedImage (BinaryData::VantorDefault_jpg, BinaryData::VantorDefault_jpgSize),
                         juce::RectanglePlacement::stretchToFit);
    gateLamp.setImage (gateClosedImage);
    // An indicator, not a button: it says so when pointed at.
    gateLamp.setTooltip ("Gate lamp: green while the gate lets the guitar through, red while it closes, "
                         "dark while the amp is off");
    refreshGateLamp();

    startTimerHz (lampRefreshHz);

    addAndMakeVisible (background);
    addAndMakeVisible (gateLamp);
    addAndMakeVisible (inputJacks);
    const auto shareOf = [] (juce::Point<float> onDesign)
    {
        return juce::Point<float> ((onDesign.x - jacksAreaOnDesign.getX()) / jacksAreaOnDesign.getWidth(),
                                   (onDesign.y - jacksAreaOnDesign.getY()) / jacksAreaOnDesign.getHeight());
    };
    inputJacks.setJacks (shareOf (highJackOnDesign), shareOf (lowJackOnDesign),
                         jackRadiusOnDesign / jacksAreaOnDesign.getWidth());
    addAndMakeVisible (powerSwitch);
    addAndMakeVisible (standbySwitch);
    for (auto& knob : knobs)
        addAndMakeVisible (*knob);
    addAndMakeVisible (modelSelector);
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
    inputJacks.setBounds (jacksAreaOnDesign.transformedBy (
                                  juce::AffineTransform::scale ((float) w / designWidth, (float) h / designHeight))
                              .toNearestInt());
    const juce::Rectangle<int> powerBox (truncated (w * 0.12), truncated (h * 0.65), truncated (w * 0.085),
                                         truncated (h * 0.095));
    auto standbyPart = powerBox;
    powerSwitch.setBounds (standbyPart.removeFromLeft (juce::roundToInt ((float) powerBox.getWidth() * standbyPartStart)));
    standbySwitch.setBounds (standbyPart);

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

    // On the grille under the logo, clear of the faceplate.
    modelSelector.setBounds (juce::Rectangle<float> (0.37f * (float) w, 0.497f * (float) h, 0.26f * (float) w,
                                                     0.068f * (float) h)
                                 .toNearestInt());
}

bool AmpSceneComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    return files.size() == 1 && ModelSelection::hasModelExtension (files[0]);
}

void AmpSceneComponent::filesDropped (const juce::StringArray& files, int, int)
{
    if (isInterestedInFileDrag (files))
        modelSelector.load (files[0]);
}

void AmpSceneComponent::refreshGateLamp()
{
    // The gate is switched with the amp and keeps its last state while off.
    const auto& wanted = ! ampEnabled.get()           ? gateDarkImage
                         : processor.isGateClosed() ? gateClosedImage
                                                    : gateOpenImage;
    if (gateLamp.getImage() != wanted)
        gateLamp.setImage (wanted);
}

bool AmpSceneComponent::isLampShowingClosed() const
{
    return gateLamp.getImage() == gateClosedImage;
}

AmpSceneComponent::Lamp AmpSceneComponent::getLampShown() const
{
    if (gateLamp.getImage() == gateDarkImage)
        return Lamp::dark;
    return isLampShowingClosed() ? Lamp::closed : Lamp::open;
}
} // namespace Gui
