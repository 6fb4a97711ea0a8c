#include "TS808Component.h"
#include "BinaryData.h"
#include "stages/pedals/TS808Parameters.h"

namespace Gui
{
using namespace PedalLayout;

TS808Component::TS808Component (juce::AudioProcessorEditor& editor, const TS808Parameters& parameters)
    : knobStrip (loadEmbeddedImage (BinaryData::knobts808spritesheet_png, BinaryData::knobts808spritesheet_pngSize)),
      body (loadEmbeddedImage (BinaryData::ts808on_png, BinaryData::ts808on_pngSize),
            loadEmbeddedImage (BinaryData::ts808off_png, BinaryData::ts808off_pngSize)),
      footswitch (*parameters.enabled, [this] (bool isOn) { body.showSwitchedOn (isOn); }),
      overdrive (editor, *parameters.overdrive, knobStrip),
      tone (editor, *parameters.tone, knobStrip),
      level (editor, *parameters.gain, knobStrip)
{
    // The knob printed LEVEL is the pedal's output gain.
    tone.setReadout (Readout::of (*parameters.tone).inUnit ("dB"));
    level.setReadout (Readout::of (*parameters.gain).named ("Level").inUnit ("dB"));

    footswitch.setFilmstripImage (
        loadEmbeddedImage (BinaryData::ts808bypassspritesheet_png, BinaryData::ts808bypassspritesheet_pngSize));
    body.setLamp ({ 114.5f / 227.0f, 30.0f / 377.0f }, juce::Colour (Palette::lampRed));
    body.showSwitchedOn (parameters.enabled->get());

    addAndMakeVisible (body);
    addAndMakeVisible (footswitch);
    addAndMakeVisible (overdrive);
    addAndMakeVisible (tone);
    addAndMakeVisible (level);
}

void TS808Component::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    body.setBounds (0, 0, w, h);

    const auto knobSize = filmstripKnobSize (h);
    const auto centreX = w / 2;
    const auto offsetX = truncated (w * 0.254);
    placeSquare (overdrive, knobSize, centreX - offsetX, truncated (h * 0.13));
    placeSquare (tone, knobSize, centreX + 2, truncated (h * 0.26));
    placeSquare (level, knobSize, centreX + offsetX, truncated (h * 0.13));

    const auto switchWidth = truncated (h * 0.24);
    footswitch.setBounds (centreX - switchWidth / 2, truncated (h * 0.71), switchWidth, truncated (h * 0.2));
}
} // namespace Gui
