#include "ValueText.h"

namespace Gui
{
namespace
{
constexpr int maximumNameLength = 1024;
constexpr float printedScaleTop = 10.0f;
// A wheel's coarse step crosses the whole range in about this many notches
// at most, its fine step in this many.
constexpr double coarseNotchesAtMost = 40.0;
constexpr double fineNotchesAtMost = 600.0;
// Room for the float rounding of a value that went through the parameter.
constexpr double onStepTolerance = 1.0e-4;

// Rounded first, so a value that prints as zero carries no sign ("0.0", not "+0.0").
juce::String signedDecimals (float value, int decimals)
{
    const auto scale = std::pow (10.0f, (float) decimals);
    const auto rounded = std::round (value * scale) / scale;

    if (rounded == 0.0f)
        return juce::String (0.0f, decimals);

    return (rounded > 0.0f ? "+" : "") + juce::String (rounded, decimals);
}

juce::String shortName (const juce::RangedAudioParameter& parameter)
{
    const auto fullName = parameter.getName (maximumNameLength);
    const auto separator = fullName.lastIndexOf (" - ");
    return separator < 0 ? fullName : fullName.substring (separator + 3);
}

// The smallest of the round steps 0.1, 0.2, 0.5, 1, 2, 5 ... that crosses the span in at most `notches`.
double roundStepFor (double span, double notches)
{
    for (double decade = 0.1; decade < 1.0e6; decade *= 10.0)
        for (const auto multiple : { 1.0, 2.0, 5.0 })
            if (span / (decade * multiple) <= notches)
                return decade * multiple;

    return span;
}
} // namespace

Readout::Readout (const juce::RangedAudioParameter& parameterToRead)
    : parameter (&parameterToRead),
      range (parameterToRead.getNormalisableRange()),
      name (shortName (parameterToRead)),
      unit (parameterToRead.getLabel())
{
}

Readout Readout::of (const juce::RangedAudioParameter& parameter)
{
    Readout readout (parameter);
    // A unitless 0..1 dial reads as the scale such dials are printed with.
    if (readout.unit.isEmpty() && readout.range.start == 0.0f && readout.range.end == 1.0f)
        readout.printed = true;
    return readout;
}

Readout& Readout::printedZeroToTen()
{
    printed = true;
    return *this;
}

Readout& Readout::inUnit (const juce::String& unitToShow, const juce::String& meaningToShow,
                          std::function<float (float)> toUnitToUse)
{
    unit = unitToShow;
    meaning = meaningToShow;
    toUnit = std::move (toUnitToUse);
    return *this;
}

Readout& Readout::named (const juce::String& nameToShow)
{
    name = nameToShow;
    return *this;
}

juce::String Readout::unitText (float value) const
{
    const auto inUnits = toUnit ? toUnit (value) : value;
    const auto prefix = meaning.isEmpty() ? juce::String() : meaning + " ";

    if (unit == "dB")
        return prefix + signedDecimals (inUnits, 1) + " dB";

    if (unit == "%")
        return prefix + juce::String (juce::roundToInt (inUnits)) + " %";

    if (unit.isEmpty() && range.start == -range.end && range.end > 0.0f)
        return prefix + signedDecimals (inUnits, 1);

    // Hosts get seven decimals of an unrounded range; a player needs none of the trailing zeros.
    auto own = parameter->getText (parameter->convertTo0to1 (inUnits), 0);
    if (own.containsChar ('.'))
        own = own.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

    return prefix + (unit.isEmpty() ? own : own + " " + unit);
}

juce::String Readout::text (float value) const
{
    if (! printed)
        return unitText (value);

    // Rounded first, so a value a hair below the start reads 0.0, not -0.0.
    const auto onScale = juce::jmax (0.0f, std::round ((float) shownFromValue (value) * 10.0f) / 10.0f);
    const juce::String scale (onScale, 1);

    if (unit.isEmpty())
        return scale;

    return scale + " (" + unitText (value) + ")";
}

juce::String Readout::namedText (float value) const
{
    return name.isEmpty() ? text (value) : name + " " + text (value);
}

double Readout::shownFromValue (double value) const
{
    if (! printed)
        return value;

    const auto span = (double) range.end - (double) range.start;
    return span > 0.0 ? (value - (double) range.start) / span * (double) printedScaleTop : 0.0;
}

double Readout::valueFromShown (double shown) const
{
    if (! printed)
        return shown;

    return (double) range.start + shown / (double) printedScaleTop * ((double) range.end - (double) range.start);
}

double Readout::wheelStep (bool fine) const
{
    const auto span = shownFromValue (range.end) - shownFromValue (range.start);
    // The finest step a readout still shows: whole percents, else a tenth.
    const auto resolution = (! printed && unit == "%") ? 1.0 : 0.1;
    const auto fineStep = juce::jmax (resolution, roundStepFor (span, fineNotchesAtMost));

    if (fine)
        return fineStep;

    return juce::jmax (fineStep, roundStepFor (span, coarseNotchesAtMost));
}

double Readout::valueAfterWheel (double value, int notches, bool fine) const
{
    if (notches == 0)
        return value;

    const auto step = wheelStep (fine);
    const auto onSteps = shownFromValue (value) / step;
    // From between two steps, the first notch goes to the next round value.
    const auto from = notches > 0 ? std::floor (onSteps + onStepTolerance) : std::ceil (onSteps - onStepTolerance);
    const auto lowest = shownFromValue (range.start);
    const auto highest = shownFromValue (range.end);
    const auto shown = juce::jlimit (lowest, highest, (from + notches) * step);
    return juce::jlimit ((double) range.start, (double) range.end, valueFromShown (shown));
}

juce::String displayText (const juce::RangedAudioParameter& parameter, float value)
{
    return Readout::of (parameter).text (value);
}
} // namespace Gui
