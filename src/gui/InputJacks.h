#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Gui
{
// The faceplate's two input jacks, which the picture shows empty and which a
// player took for sockets to click. The guitar comes in through the audio
// input, so the HIGH jack is drawn with the cable plugged in and the LOW one
// with a blanking cap: neither looks like something to press, and pointing at
// them says where the guitar comes in.
class InputJacks : public juce::Component, public juce::SettableTooltipClient
{
public:
    InputJacks();

    // Where the jacks' centres are, as shares of this component's size, and
    // the jack's radius as a share of its width.
    void setJacks (juce::Point<float> highShare, juce::Point<float> lowShare, float radiusShare);

    void paint (juce::Graphics& g) override;
    // Only the plug, the cable and the cap are there to point at.
    bool hitTest (int x, int y) override;

private:
    juce::Path cablePath() const;
    juce::Point<float> centreOf (juce::Point<float> share) const;
    float radius() const;

    juce::Point<float> high, low;
    float radiusShare = 0.0f;
};
} // namespace Gui
