#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Gui
{
// The product name and version in the editor's bottom-right corner.
class VersionComponent : public juce::Component
{
public:
    static juce::String getText();

    VersionComponent();

    void paint (juce::Graphics& g) override;
};
} // namespace Gui
