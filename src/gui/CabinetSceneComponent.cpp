#include "CabinetSceneComponent.h"
#include "BinaryData.h"
#include "FileDialogs.h"
#include "Filmstrip.h"
#include "Layout.h"
#include "stages/cabinet/ImpulseResponseProcessor.h"

namespace Gui
{
CabinetSceneComponent::CabinetSceneComponent (ImpulseResponseProcessor& cabinet, juce::AudioProcessorEditor& editor,
                                              const IRParameters& impulseResponse, FileDialogs& fileDialogs)
    : leftLoader (cabinet, editor, impulseResponse, IRLoaderComponent::leftSide, fileDialogs),
      rightLoader (cabinet, editor, impulseResponse, IRLoaderComponent::rightSide, fileDialogs),
      cabinetOffNotice (*impulseResponse.irProcessingEnabled, "Cabinet", [this] (bool isOn) { showCabinetSwitchedOn (isOn); })
{
    background.setImage (loadEmbeddedImage (BinaryData::VantorCabinetDefault_jpg, BinaryData::VantorCabinetDefault_jpgSize),
                         juce::RectanglePlacement::stretchToFit);
    addAndMakeVisible (background);
    addAndMakeVisible (leftLoader);
    addAndMakeVisible (rightLoader);
    // Built last, it has already brought the panels into line with the switch.
    addChildComponent (cabinetOffNotice);
}

void CabinetSceneComponent::showCabinetSwitchedOn (bool isOn)
{
    for (auto* loader : { &leftLoader, &rightLoader })
    {
        loader->setEnabled (isOn);
        loader->setAlpha (isOn ? 1.0f : restingAlpha);
    }
}

void CabinetSceneComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    background.setBoundsRelative (0.0f, 0.0f, 1.0f, 1.0f);

    // Each panel on the curtain between a level section and the cabinet, on
    // the editor's 1300 x 650 design grid.
    const auto scaleX = (float) w / 1300.0f;
    const auto scaleY = (float) h / 650.0f;
    leftLoader.setBounds (DesignRect { 118.0f, 150.0f, 272.0f, 224.0f }.scaledBy (scaleX, scaleY));
    rightLoader.setBounds (DesignRect { 910.0f, 150.0f, 272.0f, 224.0f }.scaledBy (scaleX, scaleY));
    cabinetOffNotice.setBounds (DesignRect { 430.0f, 300.0f, 440.0f, 40.0f }.scaledBy (scaleX, scaleY));
}
} // namespace Gui
