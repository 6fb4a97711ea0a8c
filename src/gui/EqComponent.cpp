#include "EqComponent.h"
#include "BinaryData.h"
#include "stages/eq/EqParameters.h"

namespace Gui
{
namespace
{
int truncated (double value) noexcept
{
    return (int) value;
}
} // namespace

EqComponent::EqComponent (juce::AudioProcessorEditor& editor, const EqParameters& parameters)
    : powerStrip (loadEmbeddedImage (BinaryData::PowerToggleSpritesheet_png,
                                          BinaryData::PowerToggleSpritesheet_pngSize)),
      activeStrip (loadEmbeddedImage (BinaryData::SliderEqActiveSpritesheet_png,
                                           BinaryData::SliderEqActiveSpritesheet_pngSize)),
      inactiveStrip (loadEmbeddedImage (BinaryData::SliderEqInactiveSpritesheet_png,
                                             BinaryData::SliderEqInactiveSpritesheet_pngSize)),
      currentSliderStrip (activeStrip),
      powerSwitch (*parameters.enabledEq, [this] (bool isOn) { showEqSwitchedOn (isOn); })
{
    const auto bands = parameters.bands();
    for (size_t i = 0; i < sliders.size(); ++i)
        sliders[i] = std::make_unique<AttachedVerticalSlider> (editor, *bands[i], activeStrip);

    powerSwitch.setFilmstripImage (powerStrip);
    face.setImage (loadEmbeddedImage (BinaryData::EqBackground_png, BinaryData::EqBackground_pngSize),
                   juce::RectanglePlacement::stretchToFit);

    // The switch does not call back while it is built, so bring the faders
    // into line here: an EQ that is off starts greyed and inactive.
    showEqSwitchedOn (powerSwitch.getToggleState());

    addAndMakeVisible (face);
    addAndMakeVisible (powerSwitch);
    for (auto& slider : sliders)
        addAndMakeVisible (*slider);
}

void EqComponent::showEqSwitchedOn (bool isOn)
{
    const auto& strip = isOn ? activeStrip : inactiveStrip;

    if (! strip.isValid())
        return;

    currentSliderStrip = strip;

    for (auto& slider : sliders)
    {
        if (slider == nullptr)
            continue;

        slider->getKnob().setFilmstripImage (strip, true);
        slider->setEnabled (isOn);
    }
}

void EqComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    face.setBounds (0, 0, w, h);

    const auto bandStep = truncated (w * 0.068);
    const auto y = truncated (h * 0.48);
    powerSwitch.setBounds (2 * bandStep, y - truncated (w * 0.055), truncated (h * 0.19), truncated (h * 0.3));

    const auto firstX = truncated (w * 0.3);
    for (size_t band = 0; band < sliders.size(); ++band)
    {
        auto& slider = *sliders[band];
        slider.setSize (truncated (w * 0.058), truncated (h * 0.85));
        slider.setCentrePosition (firstX + (int) band * bandStep, y);
    }
}
} // namespace Gui
