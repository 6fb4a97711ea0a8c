#include "PedalsSceneComponent.h"
#include "BinaryData.h"
#include "Filmstrip.h"
#include "stages/pedals/PedalsParameters.h"
#include "stages/pedals/PedalsProcessor.h"

namespace Gui
{
using PedalLayout::truncated;

namespace
{
// Above the pedals, below the header, on the 1300 x 650 design grid.
constexpr float designWidth = 1300.0f;
constexpr float designHeight = 650.0f;
const juce::Rectangle<float> boardOffNoticeOnDesign { 430.0f, 100.0f, 440.0f, 40.0f };
} // namespace

PedalsSceneComponent::PedalsSceneComponent (juce::AudioProcessorEditor& editor, const PedalsParameters& pedals,
                                            PedalsProcessor& board, FileDialogs& fileDialogs)
    : tweaker (editor, pedals.tweaker),
      ts808 (editor, pedals.ts808),
      howler (editor, pedals.howler),
      ts808Model (board.getTS808().getModelSlot().getLoader(), fileDialogs),
      boardOffNotice (*pedals.pedalsEnabled, "Pedal board", [this] (bool isOn) { showBoardSwitchedOn (isOn); })
{
    background.setImage (loadEmbeddedImage (BinaryData::VantorPedalsDefault_jpg, BinaryData::VantorPedalsDefault_jpgSize),
                         juce::RectanglePlacement::stretchToFit);

    addAndMakeVisible (background);
    addAndMakeVisible (tweaker);
    addAndMakeVisible (ts808);
    addAndMakeVisible (howler);
    addAndMakeVisible (ts808Model);
    // Built last, it has already brought the pedals into line with the switch.
    addChildComponent (boardOffNotice);
}

void PedalsSceneComponent::showBoardSwitchedOn (bool isOn)
{
    for (auto* pedal : std::initializer_list<juce::Component*> { &tweaker, &ts808, &howler })
        pedal->setEnabled (isOn);

    tweaker.getBody().showPowered (isOn);
    ts808.getBody().showPowered (isOn);
    howler.getBody().showPowered (isOn);
}

void PedalsSceneComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    background.setBoundsRelative (0.0f, 0.0f, 1.0f, 1.0f);

    const auto pedalWidth = truncated (w * 0.155);
    const auto pedalHeight = truncated (h * 0.58);
    const auto y = truncated (h * 0.2532);
    const auto firstX = truncated (w * 0.135);
    const auto gap = truncated (w * 0.115);

    howler.setBounds (firstX, y, pedalWidth, pedalHeight);

    // The overdrive pedal is a little wider than the other two.
    const auto ts808Width = pedalWidth + truncated (w * 0.02);
    const auto ts808X = firstX + ts808Width + gap;
    ts808.setBounds (ts808X, y, ts808Width, pedalHeight);
    // Under the pedal: the button, and below it the strip for a refused file.
    ts808Model.setBounds (ts808X - ts808Width / 2, y + pedalHeight + truncated (h * 0.01), ts808Width * 2,
                          truncated (h * 0.1));

    const auto tweakerX = ts808X + truncated (w * 0.039) + gap + pedalWidth;
    tweaker.setBounds (tweakerX, y, pedalWidth, pedalHeight);

    const auto toScene = juce::AffineTransform::scale ((float) w / designWidth, (float) h / designHeight);
    boardOffNotice.setBounds (boardOffNoticeOnDesign.transformedBy (toScene).toNearestInt());
}
} // namespace Gui
