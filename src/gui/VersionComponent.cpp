#include "VersionComponent.h"

namespace Gui
{
juce::String VersionComponent::getText()
{
    return juce::String (JucePlugin_Name) + " " + JucePlugin_VersionString;
}

VersionComponent::VersionComponent()
{
    // Only text: clicks belong to whatever lies below.
    setInterceptsMouseClicks (false, false);
}

void VersionComponent::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white);
    g.setFont ((float) getHeight() * 0.7f);
    g.drawText (getText(), getLocalBounds(), juce::Justification::centred, true);
}
} // namespace Gui
