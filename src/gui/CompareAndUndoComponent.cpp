#include "CompareAndUndoComponent.h"
#include "Layout.h"
#include "processor/CompareSlots.h"

namespace Gui
{
CompareAndUndoComponent::CompareAndUndoComponent (Vantor::EditHistory& h, Vantor::CompareSlots& c)
    : history (h), compare (c)
{
    undoButton.setTooltip ("Undo the last edit (Ctrl+Z)");
    redoButton.setTooltip ("Redo (Ctrl+Shift+Z)");
    slotAButton.setTooltip ("Play setting A");
    slotBButton.setTooltip ("Play setting B");
    copyButton.setTooltip ("Copy setting A over setting B");

    for (auto* button : { &undoButton, &redoButton, &slotAButton, &slotBButton, &copyButton })
    {
        button->setLookAndFeel (&lookAndFeel);
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (*button);
    }
    for (auto* button : { &slotAButton, &slotBButton })
        button->setColour (juce::TextButton::textColourOnId, juce::Colour (Palette::amber));

    undoButton.onClick = [this] { history.undo(); update(); };
    redoButton.onClick = [this] { history.redo(); update(); };
    slotAButton.onClick = [this] { compare.switchTo (Vantor::CompareSlots::slotA); update(); };
    slotBButton.onClick = [this] { compare.switchTo (Vantor::CompareSlots::slotB); update(); };
    copyButton.onClick = [this] { compare.copyAToB(); update(); };

    history.getChanges().addChangeListener (this);
    compare.addChangeListener (this);
    update();
}

CompareAndUndoComponent::~CompareAndUndoComponent()
{
    compare.removeChangeListener (this);
    history.getChanges().removeChangeListener (this);
    for (auto* button : { &undoButton, &redoButton, &slotAButton, &slotBButton, &copyButton })
        button->setLookAndFeel (nullptr);
}

void CompareAndUndoComponent::update()
{
    undoButton.setEnabled (history.canUndo());
    redoButton.setEnabled (history.canRedo());
    const auto active = compare.getActiveSlot();
    slotAButton.setToggleState (active == Vantor::CompareSlots::slotA, juce::dontSendNotification);
    slotBButton.setToggleState (active == Vantor::CompareSlots::slotB, juce::dontSendNotification);
}

void CompareAndUndoComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    update();
}

void CompareAndUndoComponent::resized()
{
    // The same gaps and heights as the preset strip beside it.
    const auto gap = juce::roundToInt ((float) getHeight() * 0.125f);
    const auto area = getLocalBounds().reduced (gap / 2).reduced (0, gap / 2);
    layOutRow (area,
               { { &undoButton, 0.25f }, { &redoButton, 0.25f }, { nullptr, 0.02f }, { &slotAButton, 0.13f },
                 { &slotBButton, 0.13f }, { &copyButton, 0.22f } },
               gap);
}
} // namespace Gui
