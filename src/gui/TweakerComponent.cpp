#include "TweakerComponent.h"
#include "BinaryData.h"
#include "stages/pedals/TweakerParameters.h"

namespace Gui
{
using namespace PedalLayout;

TweakerComponent::TweakerComponent (juce::AudioProcessorEditor& editor, const TweakerParameters& parameters)
    : knobStrip (
          loadEmbeddedImage (BinaryData::knobroundspritesheet_png, BinaryData::knobroundspritesheet_pngSize)),
      body (loadEmbeddedImage (BinaryData::tweakerbodyon_png, BinaryData::tweakerbodyon_pngSize),
            loadEmbeddedImage (BinaryData::tweakerbodyoff_png, BinaryData::tweakerbodyoff_pngSize)),
      footswitch (*parameters.enabled, [this] (bool isOn) { body.showSwitchedOn (isOn); })
{
    const std::array<juce::RangedAudioParameter*, numKnobs> knobParameters { parameters.level, parameters.high,
                                                                              parameters.highMid, parameters.lowMid,
                                                                              parameters.low };
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i] = std::make_unique<AttachedFilmStripSlider> (editor, *knobParameters[i], knobStrip);
        knobs[i]->setReadout (Readout::of (*knobParameters[i]).inUnit ("dB"));
    }

    footswitch.setFilmstripImage (loadEmbeddedImage (BinaryData::FootSwitch_png, BinaryData::FootSwitch_pngSize));
    body.setLamp ({ 38.0f / 201.0f, 332.5f / 377.0f }, juce::Colour (0xff2a7bff));
    body.showSwitchedOn (parameters.enabled->get());

    addAndMakeVisible (body);
    addAndMakeVisible (footswitch);
    for (auto& knob : knobs)
        addAndMakeVisible (*knob);
}

void TweakerComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    body.setBounds (0, 0, w, h);

    const auto knobSize = filmstripKnobSize (h);
    const auto centreX = w / 2;
    const auto offsetX = truncated (w * 0.254);
    const auto upperY = truncated (h * 0.28);
    const auto lowerY = truncated (h * 0.66);
    placeSquare (*knobs[highMidKnob], knobSize, centreX - offsetX, upperY);
    placeSquare (*knobs[lowKnob], knobSize, centreX - offsetX, lowerY);
    placeSquare (*knobs[levelKnob], knobSize, centreX + 2, truncated (h * 0.46));
    placeSquare (*knobs[highKnob], knobSize, centreX + offsetX, upperY);
    placeSquare (*knobs[lowMidKnob], knobSize, centreX + offsetX, lowerY);

    const auto switchWidth = truncated (h * 0.2);
    footswitch.setBounds (centreX - switchWidth / 2 + 15, truncated (h * 0.79), switchWidth, truncated (h * 0.19));
}
} // namespace Gui
