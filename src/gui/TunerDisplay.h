#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "MidiLearnOutline.h"
#include "processor/TunerAnalyser.h"

class TunerTap;

namespace Gui
{
// The tuner in the EQ rack's display window: note, octave and cents with a
// bar of segments for the deviation, or the reference pitch ("A 440.0") while
// no note sounds. Clicking the arrows at its ends lowers (left) or raises
// (right) the reference, however quickly the clicks follow each other; the
// wheel moves it in fine steps and a double-click on the number between the
// arrows restores 440.
class TunerDisplay : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    static constexpr int refreshHz = 30;
    // A note stays up this many refreshes after the input stops naming one,
    // so a fading string does not flicker.
    static constexpr int holdRefreshes = 6;
    static constexpr int referenceShowMs = 1500;
    static constexpr float clickStepHz = 0.5f;
    static constexpr float wheelStepHz = 0.1f;
    static constexpr float inTuneCents = 2.0f;
    static constexpr int numBarSegments = 21;
    // Each arrow's share of the display's width, at either end.
    static constexpr float arrowZoneShare = 0.3f;

    explicit TunerDisplay (TunerTap& tap);
    ~TunerDisplay() override;

    // Reads the newest input and repaints; the timer calls it while showing.
    void refresh();

    const TunerReading& getReading() const noexcept { return reading; }
    bool isShowingReference() const;
    // What the display spells: "F#2 -12" or "A 440.0".
    juce::String getShownText() const;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }

private:
    void timerCallback() override;
    // -1 on the lowering arrow, +1 on the raising one, 0 on the number.
    int arrowAt (float x) const noexcept;
    void changeReference (float newHz);
    void paintNote (juce::Graphics& g, juce::Rectangle<float> area) const;
    void paintReference (juce::Graphics& g, juce::Rectangle<float> area) const;

    TunerTap& tap;
    TunerAnalyser analyser;
    TunerReading reading;
    int refreshesWithoutNote = 0;
    juce::uint32 referenceShownUntilMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TunerDisplay)
};

// A small push switch with a lamp that silences the output while tuning.
// Closing the editor lets the sound back in: a mute nobody can see is a fault.
// Every switch on the mute follows it, wherever it was set; one that shows
// only while muted says on every page why nothing sounds. A right click
// opens its MIDI learn menu and never switches it.
class TunerMuteSwitch : public juce::ToggleButton, private juce::Timer
{
public:
    static constexpr int followHz = 15;

    enum class Shown
    {
        always,
        whileMuted
    };

    explicit TunerMuteSwitch (TunerTap& tap, const juce::String& text = "MUTE", Shown shown = Shown::always);
    ~TunerMuteSwitch() override;

    // Brings the switch in line with the mute; its timer calls it.
    void followMute();

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void paintOverChildren (juce::Graphics& g) override { learnOutline.paint (g); }
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    void timerCallback() override { followMute(); }

    MidiLearnOutline learnOutline { *this };
    TunerTap& tap;
    juce::String text;
    Shown shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TunerMuteSwitch)
};
} // namespace Gui
