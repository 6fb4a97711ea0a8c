#include "ParameterText.h"

#include <cmath>

namespace Vantor::Cli
{
namespace
{
juce::String formatValue (juce::RangedAudioParameter& parameter, float value)
{
    if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
        return value >= 0.5f ? "on" : "off";
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
        return juce::String ((int) value) + " (" + choice->choices[(int) value] + ")";
    return juce::String (value, 2);
}

juce::String describeRange (juce::RangedAudioParameter& parameter)
{
    if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
        return "off/on";
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
        return "0 to " + juce::String (choice->choices.size() - 1);
    const auto& range = parameter.getNormalisableRange();
    return juce::String (range.start, 2) + " to " + juce::String (range.end, 2);
}

juce::String groupNameOf (MainProcessor& processor, const juce::AudioProcessorParameter& parameter)
{
    for (const auto* group : processor.getParameterTree().getSubgroups (true))
        for (const auto* candidate : group->getParameters (false))
            if (candidate == &parameter)
                return group->getName();
    return {};
}

std::optional<float> parseValueFor (juce::RangedAudioParameter& parameter, const juce::String& text)
{
    const auto lower = text.toLowerCase();

    if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
    {
        if (lower == "on" || lower == "true" || lower == "1" || lower == "1.0")
            return 1.0f;
        if (lower == "off" || lower == "false" || lower == "0" || lower == "0.0")
            return 0.0f;
        return std::nullopt;
    }

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
    {
        const auto index = choice->choices.indexOf (text, true);
        if (index >= 0)
            return (float) index;
    }

    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
        return std::nullopt;

    const auto value = trimmed.getFloatValue();
    if (! std::isfinite (value))
        return std::nullopt;
    return value;
}
} // namespace

void listParameters (MainProcessor& processor, std::ostream& out)
{
    for (auto* base : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (base);
        if (parameter == nullptr)
            continue;

        const auto defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
        auto line = parameter->getParameterID().paddedRight (' ', 28) + "  "
                  + parameter->getName (64).paddedRight (' ', 34) + "  "
                  + describeRange (*parameter).paddedRight (' ', 18) + "  default "
                  + formatValue (*parameter, defaultValue).paddedRight (' ', 10) + "  "
                  + groupNameOf (processor, *parameter);
        if (parameter->getLabel().isNotEmpty())
            line += "  [" + parameter->getLabel() + "]";
        out << line.trimEnd() << "\n";
    }
}

std::optional<Failure> applyAssignments (MainProcessor& processor,
                                         const std::vector<std::pair<juce::String, juce::String>>& assignments)
{
    for (const auto& [parameterId, text] : assignments)
    {
        auto* parameter = processor.getValueTreeState().getParameter (parameterId);
        if (parameter == nullptr)
            return Failure { "unknown parameter '" + parameterId + "' (see --list-params)" };

        const auto value = parseValueFor (*parameter, text);
        if (! value)
            return Failure { "'" + text + "' is not a value for " + parameterId + " (" + describeRange (*parameter) + ")" };

        const auto& range = parameter->getNormalisableRange();
        if (*value < range.start || *value > range.end)
            return Failure { "value " + text + " for " + parameterId + " is out of range (" + describeRange (*parameter) + ")" };

        parameter->setValueNotifyingHost (parameter->convertTo0to1 (*value));
    }

    return std::nullopt;
}
} // namespace Vantor::Cli
