#include "EqSceneComponent.h"
#include "BinaryData.h"
#include "Filmstrip.h"
#include "stages/eq/EqParameters.h"

namespace Gui
{
namespace
{
// The page picture is drawn on a 1300 x 650 grid; the rack's display window
// sits on the unit below the EQ (tools/images/eq.py).
constexpr float designWidth = 1300.0f;
constexpr float designHeight = 650.0f;
const juce::Rectangle<float> tunerWindowOnDesign { 560.0f, 493.25f, 180.0f, 24.0f };
const juce::Rectangle<float> tunerMuteOnDesign { 754.0f, 495.25f, 60.0f, 20.0f };
} // namespace

EqSceneComponent::EqSceneComponent (juce::AudioProcessorEditor& editor, const EqParameters& eq, TunerTap& tuner)
    : eqUnit (editor, eq), tunerDisplay (tuner), tunerMute (tuner)
{
    background.setImage (loadEmbeddedImage (BinaryData::VantorEQDefault_jpg, BinaryData::VantorEQDefault_jpgSize),
                         juce::RectanglePlacement::stretchToFit);
    addAndMakeVisible (background);
    addAndMakeVisible (eqUnit);
    addAndMakeVisible (tunerDisplay);
    addAndMakeVisible (tunerMute);
}

void EqSceneComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    background.setBoundsRelative (0.0f, 0.0f, 1.0f, 1.0f);

    const auto unitWidth = (int) (w * 0.72);
    eqUnit.setBounds (w / 2 - unitWidth / 2, (int) (h * 0.275), unitWidth, (int) (h * 0.46));

    // The display covers the whole baked window, so none of its text shows.
    const auto toEditor = juce::AffineTransform::scale ((float) w / designWidth, (float) h / designHeight);
    tunerDisplay.setBounds (tunerWindowOnDesign.transformedBy (toEditor).getSmallestIntegerContainer());
    tunerMute.setBounds (tunerMuteOnDesign.transformedBy (toEditor).toNearestInt());
}
} // namespace Gui
