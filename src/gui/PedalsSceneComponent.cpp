#include "PedalsSceneComponent.h"
#include "BinaryData.h"
#include "Filmstrip.h"
#include "stages/pedals/PedalsParameters.h"

namespace Gui
{
using PedalLayout::truncated;

PedalsSceneComponent::PedalsSceneComponent (juce::AudioProcessorEditor& editor, const PedalsParameters& pedals)
    : tweaker (editor, pedals.tweaker), ts808 (editor, pedals.ts808), howler (editor, pedals.howler)
{
    background.setImage (loadEmbeddedImage (BinaryData::VantorPedalsDefault_jpg, BinaryData::VantorPedalsDefault_jpgSize),
                         juce::RectanglePlacement::stretchToFit);
    addAndMakeVisible (background);
    addAndMakeVisible (tweaker);
    addAndMakeVisible (ts808);
    addAndMakeVisible (howler);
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

    const auto tweakerX = ts808X + truncated (w * 0.039) + gap + pedalWidth;
    tweaker.setBounds (tweakerX, y, pedalWidth, pedalHeight);
}
} // namespace Gui
