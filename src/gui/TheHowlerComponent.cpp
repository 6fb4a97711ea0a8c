#include "TheHowlerComponent.h"
#include "BinaryData.h"
#include "stages/pedals/HowlerParameters.h"

namespace Gui
{
using namespace PedalLayout;

TheHowlerComponent::TheHowlerComponent (juce::AudioProcessorEditor& editor, const HowlerParameters& parameters)
    : body (loadEmbeddedImage (BinaryData::TheHowlerDefault_png, BinaryData::TheHowlerDefault_pngSize),
            loadEmbeddedImage (BinaryData::TheHowlerBypass_png, BinaryData::TheHowlerBypass_pngSize)),
      footswitch (*parameters.enabled, [this] (bool isOn) { body.showSwitchedOn (isOn); }),
      mix (editor, *parameters.mix, true)
{
    footswitch.setFilmstripImage (loadEmbeddedImage (BinaryData::FootSwitch_png, BinaryData::FootSwitch_pngSize));
    mix.setLookAndFeel (&lookAndFeel);
    body.showSwitchedOn (parameters.enabled->get());

    addAndMakeVisible (body);
    addAndMakeVisible (footswitch);
    addAndMakeVisible (mix);
}

TheHowlerComponent::~TheHowlerComponent()
{
    mix.setLookAndFeel (nullptr);
}

void TheHowlerComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    body.setBounds (0, 0, w, h);

    const auto switchWidth = truncated (h * 0.2);
    footswitch.setBounds (w / 2 - switchWidth / 2 + 15, truncated (h * 0.79), switchWidth, truncated (h * 0.19));

    const auto mixSize = truncated (100.0 + 80.0 * knobScale (h));
    mix.setBounds (w / 2 - mixSize / 2, truncated (h * 0.49), mixSize, mixSize);
}
} // namespace Gui
