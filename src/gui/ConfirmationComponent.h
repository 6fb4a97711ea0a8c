#pragma once

#include "LookAndFeel.h"

namespace Gui
{
// A strip that asks one question with "Cancel" and "Confirm"; its owner sets
// the message and shows it, either button answers and the owner hides it.
class ConfirmationComponent : public juce::Component, private juce::Button::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void confirmationCancelled (ConfirmationComponent& confirmation) = 0;
        virtual void confirmationConfirmed (ConfirmationComponent& confirmation) = 0;
    };

    ConfirmationComponent();
    ~ConfirmationComponent() override;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    juce::TextButton& getConfirmButton() noexcept { return confirmButton; }
    // The owner words the question.
    juce::Label& getMessageLabel() noexcept { return messageLabel; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void buttonClicked (juce::Button* button) override;

    LookAndFeel lookAndFeel;
    juce::TextButton cancelButton { "Cancel" };
    juce::TextButton confirmButton { "Confirm" };
    juce::Label messageLabel;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfirmationComponent)
};
} // namespace Gui
