#include "EqSceneComponent.h"
#include "BinaryData.h"
#include "Filmstrip.h"
#include "stages/eq/EqParameters.h"

namespace Gui
{
EqSceneComponent::EqSceneComponent (juce::AudioProcessorEditor& editor, const EqParameters& eq)
    : eqUnit (editor, eq)
{
    background.setImage (loadEmbeddedImage (BinaryData::VantorEQDefault_jpg, BinaryData::VantorEQDefault_jpgSize),
                         juce::RectanglePlacement::stretchToFit);
    addAndMakeVisible (background);
    addAndMakeVisible (eqUnit);
}

void EqSceneComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    background.setBoundsRelative (0.0f, 0.0f, 1.0f, 1.0f);

    const auto unitWidth = (int) (w * 0.72);
    eqUnit.setBounds (w / 2 - unitWidth / 2, (int) (h * 0.275), unitWidth, (int) (h * 0.46));
}
} // namespace Gui
