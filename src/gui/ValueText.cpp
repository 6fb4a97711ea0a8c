#include "ValueText.h"

namespace Gui
{
namespace
{
// Rounded first, so a value that prints as zero carries no sign ("0.00", not "+0.00").
juce::String signedDecimals (float value, int decimals)
{
    const auto scale = std::pow (10.0f, (float) decimals);
    const auto rounded = std::round (value * scale) / scale;

    if (rounded == 0.0f)
        return juce::String (0.0f, decimals);

    return (rounded > 0.0f ? "+" : "") + juce::String (rounded, decimals);
}
} // namespace

juce::String displayText (const juce::RangedAudioParameter& parameter, float value)
{
    const auto unit = parameter.getLabel();
    const auto& range = parameter.getNormalisableRange();

    if (unit == "dB")
        return signedDecimals (value, 2) + " dB";

    if (unit == "%")
        return juce::String (juce::roundToInt (value)) + " %";

    if (unit.isEmpty() && range.start == 0.0f && range.end == 1.0f)
        return juce::String (value * 10.0f, 1);

    if (unit.isEmpty() && range.start == -range.end && range.end > 0.0f)
        return signedDecimals (value, 1);

    // Hosts get seven decimals of an unrounded range; a player needs none of the trailing zeros.
    auto text = parameter.getText (parameter.convertTo0to1 (value), 0);
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

    return unit.isEmpty() ? text : text + " " + unit;
}
} // namespace Gui
