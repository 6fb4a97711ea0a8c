#include "support/ParameterTable.h"
#include "support/TestSupport.h"

namespace
{
juce::RangedAudioParameter& parameterOf (MainProcessor& processor, const char* id)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    if (parameter == nullptr)
        throw std::runtime_error (std::string ("missing parameter ") + id);
    return *parameter;
}
} // namespace

TEST (Parameters, MainGroupComesFirstInHostOrder)
{
    MainAudioProcessor processor;
    const auto& parameters = processor.getParameters();

    ASSERT_GE (parameters.size(), 6);
    for (int i = 0; i < 6; ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), TestSupport::expectedRows[i].id);
        EXPECT_EQ (withId->getVersionHint(), 1);
    }

    const auto groups = processor.getParameterTree().getSubgroups (false);
    ASSERT_FALSE (groups.isEmpty());
    EXPECT_EQ (groups[0]->getID(), "main");
    EXPECT_EQ (groups[0]->getName(), "Main");
    EXPECT_EQ (groups[0]->getSeparator(), "|");
}

TEST (Parameters, MainDefaultsNamesAndLabels)
{
    MainAudioProcessor processor;
    // The "Main" group: the first six rows of the table.
    for (size_t i = 0; i < 6; ++i)
    {
        const auto& row = TestSupport::expectedRows[i];
        auto& parameter = parameterOf (processor, row.id);
        EXPECT_EQ (parameter.getName (100), row.name);
        EXPECT_FLOAT_EQ (parameter.convertFrom0to1 (parameter.getDefaultValue()), row.defaultValue) << row.id;
        EXPECT_FLOAT_EQ (parameter.convertFrom0to1 (parameter.getValue()), row.defaultValue) << row.id;
        EXPECT_EQ (parameter.getLabel(), row.label) << row.id;
    }

    EXPECT_EQ (parameterOf (processor, "inputGain").getNormalisableRange().start, -40.0f);
    EXPECT_EQ (parameterOf (processor, "inputGain").getNormalisableRange().end, 40.0f);
    EXPECT_EQ (parameterOf (processor, "outputGainUi").getNormalisableRange().start, -15.0f);
    EXPECT_EQ (parameterOf (processor, "outputGainUi").getNormalisableRange().end, 15.0f);
}

TEST (Parameters, GainTextsHaveTwoDecimalsAndParseTheLeadingNumber)
{
    MainAudioProcessor processor;
    auto& input = parameterOf (processor, "inputGainUi");
    auto& trim = parameterOf (processor, "inputGain");

    EXPECT_EQ (input.getText (input.convertTo0to1 (7.5f), 2), "7.50");
    EXPECT_EQ (trim.getText (trim.convertTo0to1 (3.0f), 1), "3.00");
    EXPECT_EQ (trim.getText (trim.convertTo0to1 (-12.5f), 0), "-12.50");

    struct Case { const char* text; float expected; };
    const Case cases[] = { { "-3", -3.0f }, { "99", 15.0f }, { "4.2 dB", 4.2f }, { "no number", 0.0f }, { "-100", -15.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR (input.convertFrom0to1 (input.getValueForText (c.text)), c.expected, 1.0e-4f) << c.text;
}
