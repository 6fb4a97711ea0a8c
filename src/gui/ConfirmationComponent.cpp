#include "ConfirmationComponent.h"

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
    const auto width = juce::jmax (0, getWidth() - 8);
    const auto height = juce::jmax (0, getHeight() - 8);
    const auto buttonHeight = juce::jmax (0, height - 8);

    const auto messageWidth = juce::jmin (width, (int) ((float) width * 0.6f));
    messageLabel.setBounds (8, 8, juce::jmax (0, messageWidth - 8), buttonHeight);

    const auto rest = width - messageWidth;
    const auto cancelWidth = juce::jmin (rest, (int) ((float) width * 0.2f));
    cancelButton.setBounds (messageWidth + 8, 8, juce::jmax (0, cancelWidth - 8), buttonHeight);
    confirmButton.setBounds (messageWidth + cancelWidth + 8, 8, juce::jmax (0, rest - cancelWidth - 8), buttonHeight);
}

void ConfirmationComponent::buttonClicked (juce::Button* button)
{
    if (button == &cancelButton)
        listeners.call ([this] (Listener& l) { l.confirmationCancelled (*this); });
    else if (button == &confirmButton)
        listeners.call ([this] (Listener& l) { l.confirmationConfirmed (*this); });
}
} // namespace Gui
