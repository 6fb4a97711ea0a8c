#include "TrimStage.h"
#include "core/FilterHelpers.h"
#include "core/ParameterHelpers.h"

TrimStage::TrimStage()
{
    gain.setRampDurationSeconds (Vantor::Filters::gainRampSeconds);
}

void TrimStage::addParameters (juce::AudioProcessorParameterGroup& group, juce::AudioParameterFloat*& trimDb,
                               const char* parameterId, const juce::String& name, float defaultDb)
{
    using namespace Vantor::Params;

    trimDb = addTo<juce::AudioParameterFloat> (group, id (parameterId), name,
                                               juce::NormalisableRange<float> { -trimRangeDb, trimRangeDb }, defaultDb,
                                               twoDecimalAttributes ("dB"));
}

void TrimStage::update (const juce::AudioParameterFloat& trimDb, const Vantor::StageContext&) noexcept
{
    gain.setGainDecibels (trimDb.get());
}
