#include "CabinetSceneComponent.h"
#include "BinaryData.h"
#include "FileDialogs.h"
#include "Filmstrip.h"
#include "stages/cabinet/ImpulseResponseProcessor.h"

namespace Gui
{
CabinetSceneComponent::CabinetSceneComponent (ImpulseResponseProcessor& cabinet, juce::AudioProcessorEditor& editor,
                                              const IRParameters& impulseResponse, FileDialogs& fileDialogs)
    : leftLoader (cabinet, editor, impulseResponse, IRLoaderComponent::leftSide, fileDialogs),
      rightLoader (cabinet, editor, impulseResponse, IRLoaderComponent::rightSide, fileDialogs)
{
    background.setImage (loadEmbeddedImage (BinaryData::VantorCabinetDefault_jpg, BinaryData::VantorCabinetDefault_jpgSize),
                         juce::RectanglePlacement::stretchToFit);
    addAndMakeVisible (background);
    addAndMakeVisible (leftLoader);
    addAndMakeVisible (rightLoader);
}

void CabinetSceneComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    background.setBoundsRelative (0.0f, 0.0f, 1.0f, 1.0f);

    const auto margin = (int) (w * 0.1);
    const auto panelWidth = (int) (w * 0.3);
    const auto y = (int) (h * 0.25);
    const auto panelHeight = (int) (h * 0.58);
    leftLoader.setBounds (margin, y, panelWidth, panelHeight);
    rightLoader.setBounds (w - margin - panelWidth, y, panelWidth, panelHeight);
}
} // namespace Gui
