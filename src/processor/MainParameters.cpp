#include "MainParameters.h"
#include "core/ParameterHelpers.h"

namespace
{
constexpr float levelKnobRangeDb = 15.0f;
constexpr float defaultInputTrimDb = 3.0f;

void addMainParameters (juce::AudioProcessorParameterGroup& group, MainParameters& parameters)
{
    using namespace Vantor::Params;
    using juce::AudioParameterBool;
    using juce::AudioParameterFloat;

    const juce::NormalisableRange<float> levelKnobRange { -levelKnobRangeDb, levelKnobRangeDb };

    parameters.pluginEnabled = addTo<AudioParameterBool> (group, id ("pluginEnabled"), "Enabled", true);
    TrimStage::addParameters (group, parameters.inputGain, "inputGain", "Input Hidden", defaultInputTrimDb);
    TrimStage::addParameters (group, parameters.outputGain, "outputGain", "Output Hidden", 0.0f);
    parameters.inputGainUi = addTo<AudioParameterFloat> (group, id ("inputGainUi"), "Input", levelKnobRange,
                                                         0.0f, twoDecimalAttributes ("dB"));
    parameters.outputGainUi = addTo<AudioParameterFloat> (group, id ("outputGainUi"), "Output", levelKnobRange,
                                                          0.0f, twoDecimalAttributes ("dB"));
    parameters.isInStereo = addTo<AudioParameterBool> (group, id ("isInStereo"), "Stereo Processing", true);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (MainParameters& parameters)
{
    using Vantor::Params::appendGroup;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    addMainParameters (appendGroup (layout, "main", "Main"), parameters);
    PedalsProcessor::addParameters (layout, parameters.pedals);
    ImpulseResponseProcessor::addParameters (layout, parameters.impulseResponse);
    AmpProcessor::addParameters (appendGroup (layout, "amp", "Main - Amp"), parameters.amp);
    AssaultProcessor::addParameters (layout, parameters.amp.assault);
    EqProcessor::addParameters (appendGroup (layout, "eq", "EQ"), parameters.eq);

    return layout;
}
