// The complete parameter table as a host sees it: every ID, name, group,
// kind, range, default, label and default text, in host order.
#include "support/ParameterTable.h"
#include "support/TestSupport.h"

namespace
{
using TestSupport::Kind;
using TestSupport::expectedRows;

struct ExpectedGroup { const char* id; const char* name; int size; };

const ExpectedGroup expectedGroups[] = {
    { "main", "Main", 6 },
    { "pedals", "Main - Pedals", 1 },
    { "mainTweaker", "Main - Tweaker", 6 },
    { "mainHowler", "Main - The Howler", 6 },
    { "biasHowler", "Bias - The Howler", 2 },
    { "distortionHowler", "Distortion - The Howler", 8 },
    { "multibandHowler", "Multi Band - The Howler", 4 },
    { "ladderHowler", "Ladder - The Howler", 5 },
    { "Faux-tin", "Main - Faux-tin", 4 },
    { "mainIRLoader", "Main - IR Loader", 1 },
    { "leftIRLoader", "Main - Left IR Loader", 4 },
    { "rightIRLoader", "Main - Right IR Loader", 4 },
    { "amp", "Main - Amp", 8 },
    { "mainAssault", "Main - Assault", 1 },
    { "eq", "EQ", 10 },
};

juce::String groupNameOf (const juce::AudioProcessorParameterGroup& root, const juce::AudioProcessorParameter* parameter)
{
    for (const auto* group : root.getSubgroups (true))
        for (const auto* candidate : group->getParameters (false))
            if (candidate == parameter)
                return group->getName();
    return {};
}

bool hasKind (const juce::AudioProcessorParameter* parameter, Kind kind)
{
    switch (kind)
    {
        case Kind::boolean: return dynamic_cast<const juce::AudioParameterBool*> (parameter) != nullptr;
        case Kind::number: return dynamic_cast<const juce::AudioParameterFloat*> (parameter) != nullptr;
        case Kind::choice: return dynamic_cast<const juce::AudioParameterChoice*> (parameter) != nullptr;
    }
    return false;
}
} // namespace

TEST (ParameterTable, EveryParameterInHostOrderWithItsGroupKindRangeDefaultAndText)
{
    MainAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ ((size_t) parameters.size(), std::size (expectedRows));

    for (size_t i = 0; i < std::size (expectedRows); ++i)
    {
        const auto& row = expectedRows[i];
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) i]);
        ASSERT_NE (parameter, nullptr) << row.id;

        EXPECT_EQ (parameter->getParameterID(), row.id) << "position " << i;
        EXPECT_EQ (parameter->getVersionHint(), 1) << row.id;
        EXPECT_EQ (parameter->getName (100), row.name) << row.id;
        EXPECT_EQ (groupNameOf (processor.getParameterTree(), parameter), row.group) << row.id;
        EXPECT_TRUE (hasKind (parameter, row.kind)) << row.id;
        EXPECT_EQ (parameter->getLabel(), row.label) << row.id;

        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.minimum) << row.id;
        EXPECT_FLOAT_EQ (range.end, row.maximum) << row.id;

        const auto defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
        EXPECT_NEAR (defaultValue, row.defaultValue, 1.0e-4f * juce::jmax (1.0f, std::abs (row.defaultValue))) << row.id;
        EXPECT_NEAR (parameter->getValue(), parameter->getDefaultValue(), 1.0e-6f) << row.id;
        EXPECT_EQ (parameter->getText (parameter->getDefaultValue(), 100), row.defaultText) << row.id;
    }
}

TEST (ParameterTable, FifteenFlatGroupsInTableOrder)
{
    MainAudioProcessor processor;
    const auto groups = processor.getParameterTree().getSubgroups (false);
    ASSERT_EQ ((size_t) groups.size(), std::size (expectedGroups));
    EXPECT_TRUE (processor.getParameterTree().getParameters (false).isEmpty());

    for (size_t i = 0; i < std::size (expectedGroups); ++i)
    {
        const auto& expected = expectedGroups[i];
        const auto* group = groups[(int) i];
        EXPECT_EQ (group->getID(), expected.id) << expected.name;
        EXPECT_EQ (group->getName(), expected.name);
        EXPECT_EQ (group->getSeparator(), "|") << expected.name;
        EXPECT_EQ (group->getParameters (false).size(), expected.size) << expected.name;
        EXPECT_TRUE (group->getSubgroups (false).isEmpty()) << expected.name;
    }
}

TEST (ParameterTable, SkewedFrequencyRangesAndValueTexts)
{
    MainAudioProcessor processor;
    auto& state = processor.getValueTreeState();

    for (const auto* id : { "distortionLowpassHowler", "distortionHighpassHowler", "multiBandFreqHowler", "ladderCutoffHowler" })
        EXPECT_FLOAT_EQ (state.getParameter (id)->getNormalisableRange().skew, 0.25f) << id;

    // Two decimals whatever the length a host asks for; whole numbers are
    // truncated toward zero; typed text is read by its leading number.
    struct TextCase { const char* id; float value; const char* text; };
    const TextCase texts[] = {
        { "inputGainHowler", -12.5f, "-12.50" },
        { "ladderDriveHowler", 7.5f, "7.50" },
        { "multiBandFreqHowler", 1000.0f, "1000.00" },
        { "mixHowler", 59.9f, "59" },
        { "distortionMixHowler", 0.4f, "0" },
        { "ladderResonanceHowler", 99.99f, "99" },
        { "distortionOversamplerHowler", 5.0f, "8X compensated" },
        { "distortionTypeHowler", 1.0f, "Approx. tanh" },
        { "ladderModeHowler", 5.0f, "BP24" },
    };
    for (const auto& c : texts)
    {
        auto* parameter = state.getParameter (c.id);
        EXPECT_EQ (parameter->getText (parameter->convertTo0to1 (c.value), 3), c.text) << c.id;
    }

    struct ParseCase { const char* id; const char* text; float expected; };
    const ParseCase parses[] = {
        { "mixHowler", "42 %", 42.0f },
        { "ladderCutoffHowler", "1234.5 Hz", 1234.5f },
        { "outputGainHowler", "-100", -40.0f },
        { "distortionCompGainHowler", "no number", 0.0f },
    };
    for (const auto& c : parses)
    {
        auto* parameter = state.getParameter (c.id);
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValueForText (c.text)), c.expected, 1.0e-2f) << c.id;
    }
}
