#pragma once

#include "LookAndFeel.h"

namespace Vantor
{
class CompareSlots;
class EditHistory;
} // namespace Vantor

namespace Gui
{
// The header's "Undo" and "Redo" buttons and the A/B compare: "A" and "B"
// switch between two whole states (the one playing is lit), "A>B" copies A
// over B. The buttons are enabled only when they can do something.
class CompareAndUndoComponent : public juce::Component, private juce::ChangeListener
{
public:
    CompareAndUndoComponent (Vantor::EditHistory& history, Vantor::CompareSlots& compare);
    ~CompareAndUndoComponent() override;

    juce::TextButton& getUndoButton() noexcept { return undoButton; }
    juce::TextButton& getRedoButton() noexcept { return redoButton; }
    juce::TextButton& getSlotButton (int slot) noexcept { return slot == 0 ? slotAButton : slotBButton; }
    juce::TextButton& getCopyButton() noexcept { return copyButton; }

    // Brings the buttons up to date with the history and the slots.
    void update();

    void resized() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    Vantor::EditHistory& history;
    Vantor::CompareSlots& compare;
    FittedHeaderLookAndFeel lookAndFeel;
    juce::TextButton undoButton { "Undo" };
    juce::TextButton redoButton { "Redo" };
    juce::TextButton slotAButton { "A" };
    juce::TextButton slotBButton { "B" };
    juce::TextButton copyButton { "A>B" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompareAndUndoComponent)
};
} // namespace Gui
