#include "EditHistory.h"

namespace Vantor
{
namespace
{
constexpr float unchangedTolerance = 1.0e-6f;
} // namespace

// A gesture on one parameter: its value before and after, normalised.
class EditHistory::ParameterStep : public juce::UndoableAction
{
public:
    ParameterStep (juce::AudioProcessorParameter& p, float before, float after, bool& replayingFlag)
        : parameter (p), valueBefore (before), valueAfter (after), replaying (replayingFlag)
    {
    }

    bool perform() override { return set (valueAfter); }
    bool undo() override { return set (valueBefore); }

private:
    bool set (float value)
    {
        // As a gesture, so a host that records automation hears it as one.
        const juce::ScopedValueSetter<bool> replay (replaying, true);
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (value);
        parameter.endChangeGesture();
        return true;
    }

    juce::AudioProcessorParameter& parameter;
    const float valueBefore, valueAfter;
    bool& replaying;
};

// A change of the whole state: both documents.
class EditHistory::StateStep : public juce::UndoableAction
{
public:
    StateStep (FullState& s, std::unique_ptr<juce::XmlElement> beforeDocument,
               std::unique_ptr<juce::XmlElement> afterDocument, bool& replayingFlag)
        : state (s), before (std::move (beforeDocument)), after (std::move (afterDocument)), replaying (replayingFlag)
    {
    }

    bool perform() override { return restore (*after); }
    bool undo() override { return restore (*before); }

private:
    bool restore (const juce::XmlElement& document)
    {
        const juce::ScopedValueSetter<bool> replay (replaying, true);
        state.restoreFullState (document);
        return true;
    }

    FullState& state;
    const std::unique_ptr<juce::XmlElement> before, after;
    bool& replaying;
};

namespace
{
// Lets a step that has already happened into the undo manager, which calls
// perform() as it records: the first call does nothing.
class AlreadyDone : public juce::UndoableAction
{
public:
    explicit AlreadyDone (std::unique_ptr<juce::UndoableAction> s) : step (std::move (s)) {}

    bool perform() override { return done ? step->perform() : (done = true); }
    bool undo() override { return step->undo(); }

private:
    std::unique_ptr<juce::UndoableAction> step;
    bool done = false;
};
} // namespace

EditHistory::EditHistory (juce::AudioProcessor& p, FullState& state) : processor (p), fullState (state)
{
    for (auto* parameter : processor.getParameters())
        parameter->addListener (this);
}

EditHistory::~EditHistory()
{
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);
}

void EditHistory::recordDone (std::unique_ptr<juce::UndoableAction> step)
{
    JUCE_ASSERT_MESSAGE_THREAD
    undoManager.beginNewTransaction();
    undoManager.perform (new AlreadyDone (std::move (step)));
}

void EditHistory::recordStateChange (const juce::String& name, const std::function<void()>& change)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto before = fullState.captureFullState();
    {
        const juce::ScopedValueSetter<bool> replay (replaying, true);
        change();
    }
    auto after = fullState.captureFullState();
    if (before == nullptr || after == nullptr)
        return;

    // A change that changed nothing (a failed load) is no step.
    if (before->isEquivalentTo (after.get(), false))
        return;

    undoManager.beginNewTransaction (name);
    undoManager.perform (new AlreadyDone (std::make_unique<StateStep> (fullState, std::move (before), std::move (after), replaying)),
                         name);
}

bool EditHistory::undo()
{
    JUCE_ASSERT_MESSAGE_THREAD
    gestureStartValues.clear();
    return undoManager.undo();
}

bool EditHistory::redo()
{
    JUCE_ASSERT_MESSAGE_THREAD
    gestureStartValues.clear();
    return undoManager.redo();
}

void EditHistory::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    // Gestures come from the editor; the message thread is the only one that
    // may touch the history.
    if (replaying || ! juce::MessageManager::existsAndIsCurrentThread())
        return;

    auto* parameter = processor.getParameters()[parameterIndex];
    if (parameter == nullptr)
        return;

    if (gestureIsStarting)
    {
        gestureStartValues[parameterIndex] = parameter->getValue();
        return;
    }

    const auto start = gestureStartValues.find (parameterIndex);
    if (start == gestureStartValues.end())
        return;
    const auto before = start->second;
    gestureStartValues.erase (start);

    // A gesture that ends where it began (within what the parameter's own
    // rounding moves) changed nothing.
    const auto after = parameter->getValue();
    if (std::abs (after - before) > unchangedTolerance)
        recordDone (std::make_unique<ParameterStep> (*parameter, before, after, replaying));
}
} // namespace Vantor
