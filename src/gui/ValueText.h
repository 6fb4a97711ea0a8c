#pragma once

#include <functional>

#include <juce_audio_processors/juce_audio_processors.h>

namespace Gui
{
// How a control's value reads to a player, which is not always the text a host
// shows (hosts keep the parameter's own text). One rule for every control:
//   a scale printed 0 to 10 around the knob   one decimal: "6.5"
//   levels in dB                              one decimal, a sign on boosts: "+3.0 dB", "0.0 dB"
//   percentages                               whole numbers: "35 %"
//   both, where the knob is printed 0 to 10   "6.5 (+3.6 dB)"
//   anything else                             the parameter's own text and unit
// The number a player reads first (the printed scale, else the unit's value)
// is also the one the mouse wheel steps in round amounts.
class Readout
{
public:
    // What the parameter says of itself: its unit label, a 0..1 range read 0
    // to 10, and its name without the stage ("Amp - Presence" reads "Presence").
    static Readout of (const juce::RangedAudioParameter& parameter);

    // The knob's scale is printed 0 to 10 around it, over its whole range.
    Readout& printedZeroToTen();
    // The unit the value is in, for a parameter that does not carry it; a
    // meaning ("threshold") and toUnit where the unit's value is not the
    // parameter's own.
    Readout& inUnit (const juce::String& unit, const juce::String& meaning = {},
                     std::function<float (float)> toUnit = {});
    // The name printed on the faceplate, where the parameter's differs.
    Readout& named (const juce::String& name);

    const juce::String& getName() const noexcept { return name; }
    bool isPrintedZeroToTen() const noexcept { return printed; }

    // "6.5 (+3.6 dB)", "+3.0 dB", "35 %".
    juce::String text (float value) const;
    // With the name first, for a knob with nothing beside it: "Bass 6.5 (+3.6 dB)".
    juce::String namedText (float value) const;

    // The number read first, and back to the parameter's value.
    double shownFromValue (double value) const;
    double valueFromShown (double shown) const;
    // One mouse-wheel notch in the number read first; fine with Shift.
    double wheelStep (bool fine) const;
    // The value one notch or more away, landing on a multiple of the step.
    double valueAfterWheel (double value, int notches, bool fine) const;

private:
    explicit Readout (const juce::RangedAudioParameter& parameter);
    juce::String unitText (float value) const;

    const juce::RangedAudioParameter* parameter;
    juce::NormalisableRange<float> range;
    juce::String name, unit, meaning;
    std::function<float (float)> toUnit;
    bool printed = false;
};

// The readout the parameter itself suggests, without a name.
juce::String displayText (const juce::RangedAudioParameter& parameter, float value);
} // namespace Gui
