#pragma once

#include "LookAndFeel.h"

namespace Gui
{
// A short-lived line that tells the player what did not work (a preset that
// could not be read, a file the cabinet refused), drawn over the panel that
// had the trouble in the editor's own plate and print; never a dialog. It
// hides itself after a few seconds, or at once when clicked.
class MessageStrip : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    static constexpr int shownMilliseconds = 5000;

    MessageStrip();
    ~MessageStrip() override;

    // Shows the text (an empty text hides the strip).
    void show (const juce::String& text);
    void dismiss();

    const juce::String& getText() const noexcept { return text; }

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    void timerCallback() override;

    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageStrip)
};
} // namespace Gui
