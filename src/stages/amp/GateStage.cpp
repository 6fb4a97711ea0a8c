#include "GateStage.h"
#include "core/ParameterHelpers.h"

namespace
{
juce::String wholeDecibels (float value, int)
{
    return juce::String ((int) value); // truncated toward zero: -40.7 shows "-40"
}
} // namespace

GateStage::GateStage()
{
    gate.setAttack (attackMs);
    gate.setRelease (releaseMs);
    gate.setRatio (ratio);
    gate.setThreshold (initialThresholdDb);
}

void GateStage::addParameters (juce::AudioProcessorParameterGroup& group, AmpParameters& parameters)
{
    using namespace Vantor::Params;

    parameters.gateThreshold = addTo<juce::AudioParameterFloat> (
        group, id ("gateThreshold"), "Amp - Gate", juce::NormalisableRange<float> { knobMinimumDb, 0.0f }, defaultKnobDb,
        juce::AudioParameterFloatAttributes()
            .withLabel ("dB")
            .withStringFromValueFunction (wholeDecibels)
            .withValueFromStringFunction (leadingNumber));
}

void GateStage::update (const AmpParameters& parameters, const Vantor::StageContext&) noexcept
{
    gate.setThreshold (knobMinimumDb - parameters.gateThreshold->get());
}
