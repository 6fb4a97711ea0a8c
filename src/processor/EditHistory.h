#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

namespace Vantor
{
// The whole state as one document (what the host stores: parameters, the
// current preset's name, the external impulse-response files), taken and put
// back. The processor provides it.
class FullState
{
public:
    virtual std::unique_ptr<juce::XmlElement> captureFullState() = 0;
    virtual void restoreFullState (const juce::XmlElement& document) = 0;

protected:
    ~FullState() = default;
};

// Undo and redo of the player's edits: each gesture on a parameter (a knob's
// drag, a switch's click) is one step, and so is a change of the whole state
// made through recordStateChange (a preset load, an A/B switch). Host
// automation never gestures, so it is never recorded; the history is not part
// of the stored state. Message thread only: gestures reported from any other
// thread are ignored.
class EditHistory : private juce::AudioProcessorParameter::Listener
{
public:
    EditHistory (juce::AudioProcessor& processor, FullState& state);
    ~EditHistory() override;

    // Runs change, which replaces the whole state, and records it as one step.
    void recordStateChange (const juce::String& name, const std::function<void()>& change);
    // Records a step that has already been done; its perform() is not called now.
    void recordDone (std::unique_ptr<juce::UndoableAction> step);

    bool undo();
    bool redo();
    bool canUndo() const { return undoManager.canUndo(); }
    bool canRedo() const { return undoManager.canRedo(); }
    juce::String getUndoDescription() const { return undoManager.getUndoDescription(); }
    juce::String getRedoDescription() const { return undoManager.getRedoDescription(); }
    // Tells its change listeners (on the message thread) whenever a step is
    // recorded, undone or redone.
    juce::ChangeBroadcaster& getChanges() noexcept { return undoManager; }

    FullState& getFullState() noexcept { return fullState; }

private:
    class ParameterStep;
    class StateStep;

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    juce::AudioProcessor& processor;
    FullState& fullState;
    juce::UndoManager undoManager;
    // Each parameter's value when its gesture began.
    std::map<int, float> gestureStartValues;
    // Set while a step is undone or redone, so its own gestures are not recorded.
    bool replaying = false;

    JUCE_DECLARE_NON_COPYABLE (EditHistory)
};
} // namespace Vantor
