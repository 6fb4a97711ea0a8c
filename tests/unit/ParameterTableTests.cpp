// The complete parameter table as a host sees it: every ID, name, group,
// kind, range, default, label and default text, in host order.
#include "support/TestSupport.h"

namespace
{
enum class Kind { boolean, number, choice };

struct Row
{
    const char* id;
    const char* name;
    const char* group;
    Kind kind;
    float minimum, maximum; // choices: first and last index
    float defaultValue;     // bools 0/1, choices the index
    const char* label;
    const char* defaultText;
};

constexpr auto B = Kind::boolean;
constexpr auto F = Kind::number;
constexpr auto C = Kind::choice;

const Row expectedRows[] = {
    { "pluginEnabled", "Enabled", "Main", B, 0, 1, 1, "", "On" },
    { "inputGain", "Input Hidden", "Main", F, -40, 40, 3, "dB", "3.00" },
    { "outputGain", "Output Hidden", "Main", F, -40, 40, 0, "dB", "0.00" },
    { "inputGainUi", "Input", "Main", F, -15, 15, 0, "dB", "0.00" },
    { "outputGainUi", "Output", "Main", F, -15, 15, 0, "dB", "0.00" },
    { "isInStereo", "Stereo Processing", "Main", B, 0, 1, 1, "", "On" },

    { "pedalsEnabled", "Pedals - Enabled", "Main - Pedals", B, 0, 1, 1, "", "On" },

    { "pluginEnabledTweaker", "Tweaker - Enabled", "Main - Tweaker", B, 0, 1, 0, "", "Off" },
    { "levelTweaker", "Tweaker - Level", "Main - Tweaker", F, -10, 10, 0, "", "0.0000000" },
    { "highTweaker", "Tweaker - High", "Main - Tweaker", F, -15, 15, 0, "", "0.0000000" },
    { "highMidTweaker", "Tweaker - High Mid", "Main - Tweaker", F, -15, 15, 0, "", "0.0000000" },
    { "lowMidTweaker", "Tweaker - Low Mid", "Main - Tweaker", F, -15, 15, 0, "", "0.0000000" },
    { "lowTweaker", "Tweaker - Low", "Main - Tweaker", F, -15, 15, 0, "", "0.0000000" },

    { "pluginEnabledHowler", "The Howler - Enabled", "Main - The Howler", B, 0, 1, 0, "", "Off" },
    { "inputGainHowler", "The Howler - Input Hidden", "Main - The Howler", F, -40, 40, 20, "dB", "20.00" },
    { "outputGainHowler", "The Howler - Output Hidden", "Main - The Howler", F, -40, 40, -4, "dB", "-4.00" },
    { "inputGainUiHowler", "The Howler - Input", "Main - The Howler", F, -10, 10, 0, "dB", "0.00" },
    { "outputGainUiHowler", "The Howler - Output", "Main - The Howler", F, -10, 10, 0, "dB", "0.00" },
    { "mixHowler", "Mix", "Main - The Howler", F, 0, 100, 100, "%", "100" },

    { "biasEnabledHowler", "The Howler - Bias Enabled", "Bias - The Howler", B, 0, 1, 0, "", "Off" },
    { "biasHowler", "The Howler - Bias", "Bias - The Howler", F, -1, 1, 0, "", "0.0000000" },

    { "distortionEnabledHowler", "The Howler - Distortion Enabled", "Distortion - The Howler", B, 0, 1, 1, "", "On" },
    { "distortionTypeHowler", "The Howler - Waveshaper", "Distortion - The Howler", C, 0, 1, 0, "", "std::tanh" },
    { "distortionInGainHowler", "The Howler - Gain", "Distortion - The Howler", F, -40, 40, 12, "dB", "12.00" },
    { "distortionLowpassHowler", "The Howler - Post Low-pass", "Distortion - The Howler", F, 20, 22000, 6295, "Hz", "6295.00" },
    { "distortionHighpassHowler", "The Howler - Pre High-pass", "Distortion - The Howler", F, 20, 22000, 54, "Hz", "54.00" },
    { "distortionCompGainHowler", "The Howler - Compensate", "Distortion - The Howler", F, -40, 40, -4, "dB", "-4.00" },
    { "distortionMixHowler", "The Howler - Mix", "Distortion - The Howler", F, 0, 100, 60, "%", "60" },
    { "distortionOversamplerHowler", "The Howler - Oversampling", "Distortion - The Howler", C, 0, 5, 1, "", "4X" },

    { "multiBandEnabledHowler", "The Howler - Multi-band Enabled", "Multi Band - The Howler", B, 0, 1, 1, "", "On" },
    { "multiBandFreqHowler", "The Howler - Sep. Freq.", "Multi Band - The Howler", F, 20, 22000, 248, "Hz", "248.00" },
    { "multiBandLowVolumeHowler", "The Howler - Low volume", "Multi Band - The Howler", F, -40, 40, -25, "dB", "-25.00" },
    { "multiBandHighVolumeHowler", "The Howler - High volume", "Multi Band - The Howler", F, -40, 40, 2, "dB", "2.00" },

    { "ladderEnabledHowler", "The Howler - Ladder Enabled", "Ladder - The Howler", B, 0, 1, 1, "", "On" },
    { "ladderModeHowler", "The Howler - Mode", "Ladder - The Howler", C, 0, 5, 1, "", "LP24" },
    { "ladderCutoffHowler", "The Howler - Frequency", "Ladder - The Howler", F, 10, 22000, 5350, "Hz", "5350.00" },
    { "ladderResonanceHowler", "The Howler - Resonance", "Ladder - The Howler", F, 0, 100, 0, "%", "0" },
    { "ladderDriveHowler", "The Howler - Drive", "Ladder - The Howler", F, 0, 40, 4.42f, "dB", "4.42" },

    { "pluginEnabledTS808", "Faux-tin - Enabled", "Main - Faux-tin", B, 0, 1, 0, "", "Off" },
    { "overdriveTS808", "Faux-tin - Overdrive", "Main - Faux-tin", F, 0, 1, 0.2f, "", "0.2000000" },
    { "gainTS808", "Faux-tin - Gain", "Main - Faux-tin", F, -12, 12, 0, "", "0.0000000" },
    { "toneTS808", "Faux-tin - Tone", "Main - Faux-tin", F, -6, 6, 0, "", "0.0000000" },

    { "irProcessingEnabled", "IR Loader - Enabled", "Main - IR Loader", B, 0, 1, 1, "", "On" },

    { "leftImpulseResponseEnabled", "Left IR Prcoessor Enabled", "Main - Left IR Loader", B, 0, 1, 1, "", "On" },
    { "leftIrPolarityFlipped", "Left IR Polarity Flipped", "Main - Left IR Loader", B, 0, 1, 0, "", "Off" },
    { "leftImpulseResponseLevel", "Left IR Level", "Main - Left IR Loader", F, -40, 20, 0, "dB", "0" },
    { "leftImpulseResponseIndex", "Left IR", "Main - Left IR Loader", C, 0, 20, 1, "", "AmpocalypseNow" },

    { "rightImpulseResponseEnabled", "Right IR Prcoessor Enabled", "Main - Right IR Loader", B, 0, 1, 0, "", "Off" },
    { "rightIrPolarityFlipped", "Right IR Polarity Flipped", "Main - Right IR Loader", B, 0, 1, 0, "", "Off" },
    { "rightImpulseResponseLevel", "Right IR Level", "Main - Right IR Loader", F, -40, 20, 0, "dB", "0" },
    { "rightImpulseResponseIndex", "Right IR", "Main - Right IR Loader", C, 0, 20, 1, "", "AmpocalypseNow" },

    { "ampEnabled", "Amp - Enabled", "Main - Amp", B, 0, 1, 1, "", "On" },
    { "gateThreshold", "Amp - Gate", "Main - Amp", F, -80, 0, -40, "dB", "-40" },
    { "presence", "Amp - Presence", "Main - Amp", F, -12, 12, 0, "", "0.0000000" },
    { "bass", "Amp - Bass", "Main - Amp", F, -12, 12, 0, "", "0.0000000" },
    { "mid", "Amp - Middle", "Main - Amp", F, -12, 12, 0, "", "0.0000000" },
    { "treble", "Amp - Treble", "Main - Amp", F, -12, 12, 0, "", "0.0000000" },
    { "master", "Amp - Master", "Main - Amp", F, -20, 20, 0, "", "0.0000000" },
    { "preamp", "Amp - Pre-amp", "Main - Amp", F, 0, 1, 0.5f, "", "0.5000000" },

    { "mixAssault", "Assault Mix", "Main - Assault", F, 0, 100, 0, "", "0.0000000" },

    { "enabledEq", "EQ - Enabled", "EQ", B, 0, 1, 1, "", "On" },
    { "bandOneEq", "60 Hz", "EQ", F, -15, 15, 0, "dB", "0.00" },
    { "bandTwoEq", "120 Hz", "EQ", F, -15, 15, 0, "dB", "0.00" },
    { "bandThreeEq", "250 Hz", "EQ", F, -15, 15, 0, "dB", "0.00" },
    { "bandFourEq", "500 Hz", "EQ", F, -15, 15, 0, "dB", "0.00" },
    { "bandFiveEq", "1 kHz", "EQ", F, -15, 15, 0, "dB", "0.00" },
    { "bandSixEq", "2 kHz", "EQ", F, -15, 15, 0, "dB", "0.00" },
    { "bandSevenEq", "4 kHz", "EQ", F, -15, 15, 0, "dB", "0.00" },
    { "bandEightEq", "8 kHz", "EQ", F, -15, 15, 0, "dB", "0.00" },
    { "bandNineEq", "16 kHz", "EQ", F, -15, 15, 0, "dB", "0.00" },
};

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
