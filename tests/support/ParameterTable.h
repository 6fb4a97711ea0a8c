#pragma once

#include <juce_core/juce_core.h>

// The complete parameter table: every ID, name, group, kind, range, default,
// label and default text. Kept once for every test that needs the IDs.
namespace TestSupport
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

inline constexpr auto B = Kind::boolean;
inline constexpr auto F = Kind::number;
inline constexpr auto C = Kind::choice;

// Every parameter as a host sees it, in host order.
inline const Row expectedRows[] = {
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

// The IDs of expectedRows, in host order.
inline juce::StringArray parameterIds()
{
    juce::StringArray ids;
    for (const auto& row : expectedRows)
        ids.add (row.id);
    return ids;
}
} // namespace TestSupport
