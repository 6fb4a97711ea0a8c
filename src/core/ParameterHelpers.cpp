#include "ParameterHelpers.h"

namespace Vantor::Params
{
juce::String twoDecimals (float value, int /*maximumLength*/)
{
    return juce::String (value, 2);
}

float leadingNumber (const juce::String& text)
{
    // getFloatValue parses the number at the start and ignores what follows
    // ("4.2 dB" gives 4.2, text without a number gives 0).
    return text.trim().getFloatValue();
}

juce::AudioParameterFloatAttributes twoDecimalAttributes (const juce::String& label)
{
    return juce::AudioParameterFloatAttributes()
        .withLabel (label)
        .withStringFromValueFunction (twoDecimals)
        .withValueFromStringFunction (leadingNumber);
}

juce::ParameterID id (const char* parameterId)
{
    return { parameterId, versionHint };
}

juce::AudioProcessorParameterGroup& appendGroup (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                                 const juce::String& groupId,
                                                 const juce::String& groupName)
{
    auto group = std::make_unique<juce::AudioProcessorParameterGroup> (groupId, groupName, groupSeparator);
    auto* raw = group.get();
    layout.add (std::move (group));
    return *raw;
}
} // namespace Vantor::Params
