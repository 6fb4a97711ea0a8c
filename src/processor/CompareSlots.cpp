#include "CompareSlots.h"

namespace Vantor
{
// Undoing a switch is switching back: the history undoes steps in reverse,
// so the slot left behind still holds exactly the state it had.
class CompareSlots::SwitchStep : public juce::UndoableAction
{
public:
    SwitchStep (CompareSlots& s, Slot from, Slot to) : slots (s), origin (from), target (to) {}

    bool perform() override { return slots.exchange (target), true; }
    bool undo() override { return slots.exchange (origin), true; }

private:
    CompareSlots& slots;
    const Slot origin, target;
};

CompareSlots::CompareSlots (EditHistory& h) : history (h) {}

void CompareSlots::exchange (Slot slot)
{
    if (slot == active)
        return;

    auto& state = history.getFullState();
    stored[(size_t) active] = state.captureFullState();
    active = slot;

    if (auto& document = stored[(size_t) slot]; document != nullptr)
        state.restoreFullState (*document);
    sendChangeMessage();
}

void CompareSlots::switchTo (Slot slot)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (slot == active)
        return;

    const auto origin = active;
    exchange (slot);
    history.recordDone (std::make_unique<SwitchStep> (*this, origin, slot));
}

void CompareSlots::copyAToB()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (active == slotA)
    {
        stored[slotB] = history.getFullState().captureFullState();
        sendChangeMessage();
        return;
    }

    // B is playing: it becomes A's state, as one step the player can undo.
    if (stored[slotA] == nullptr)
        return;
    auto copyOfA = std::make_unique<juce::XmlElement> (*stored[slotA]);
    history.recordStateChange ("Copy A to B", [this, &copyOfA] { history.getFullState().restoreFullState (*copyOfA); });
    sendChangeMessage();
}
} // namespace Vantor
