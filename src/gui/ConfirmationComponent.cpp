#include "ConfirmationComponent.h"
#include "Layout.h"

namespace Gui
{
ConfirmationComponent::ConfirmationComponent()
{
    for (auto* button : { &cancelButton, &confirmButton })
    {
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (*button);
        button->addListener (this);
    }

    cancelButton.setLookAndFeel (&lookAndFeel);

    // The answer that destroys something stands out.
    const juce::Colour warning (0xe6ff0000);
    confirmButton.setColour (juce::TextButton::buttonColourId, warning);
    confirmButton.setColour (juce::TextButton::buttonOnColourId, warning);
    confirmButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    confirmButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);

    messageLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (messageLabel);
}

ConfirmationComponent::~ConfirmationComponent()
{
    cancelButton.setLookAndFeel (nullptr);
}

void ConfirmationComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xe6000000));
}

void ConfirmationComponent::resized()
{
    const auto gap = juce::roundToInt ((float) getHeight() * 0.125f);
    layOutRow (getLocalBounds().reduced (gap / 2),
               { { &messageLabel, 0.6f }, { &cancelButton, 0.2f }, { &confirmButton, 0.2f } }, gap);
}

void ConfirmationComponent::buttonClicked (juce::Button* button)
{
    if (button == &cancelButton)
        listeners.call ([this] (Listener& l) { l.confirmationCancelled (*this); });
    else if (button == &confirmButton)
        listeners.call ([this] (Listener& l) { l.confirmationConfirmed (*this); });
}
} // namespace Gui
