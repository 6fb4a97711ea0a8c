#include "EqProcessor.h"
#include "core/ParameterHelpers.h"

EqProcessor::EqProcessor()
{
    for (auto* band : bandFilters())
        Vantor::Filters::startAsPassThrough (*band);
}

void EqProcessor::addParameters (juce::AudioProcessorParameterGroup& group, EqParameters& parameters)
{
    using namespace Vantor::Params;

    parameters.enabledEq = addTo<juce::AudioParameterBool> (group, id ("enabledEq"), "EQ - Enabled", true);

    const juce::NormalisableRange<float> gainRange { -maximumBandGainDb, maximumBandGainDb };
    juce::AudioParameterFloat** bandFields[] = { &parameters.bandOneEq, &parameters.bandTwoEq, &parameters.bandThreeEq,
                                                 &parameters.bandFourEq, &parameters.bandFiveEq, &parameters.bandSixEq,
                                                 &parameters.bandSevenEq, &parameters.bandEightEq, &parameters.bandNineEq };

    for (size_t band = 0; band < bandLayout.size(); ++band)
        *bandFields[band] = addTo<juce::AudioParameterFloat> (group, id (bandLayout[band].parameterId), bandLayout[band].name,
                                                              gainRange, 0.0f, twoDecimalAttributes ("dB"));
}

void EqProcessor::update (const EqParameters& parameters, const Vantor::StageContext& context) noexcept
{
    const auto sampleRate = context.sampleRate;
    if (! (sampleRate > 0.0))
        return;

    const auto highestCentreHz = (float) (sampleRate * highestCentreAsFractionOfSampleRate);
    const auto gains = parameters.bands();
    const auto filtersByBand = bandFilters();

    for (size_t band = 0; band < bandLayout.size(); ++band)
    {
        const auto gain = Vantor::Params::decibelsToGain (gains[band]->get());
        const auto centreHz = juce::jmin (bandLayout[band].centreFrequencyHz, highestCentreHz);

        // Copying into the existing set keeps the per-channel filters pointing
        // at it, so they pick the values up at once without touching the heap.
        *filtersByBand[band]->state = juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (sampleRate, centreHz,
                                                                                              bandLayout[band].q, gain);
    }
}

void EqProcessor::prepare (const juce::dsp::ProcessSpec& spec)
{
    filters.prepare (spec);
    reset();
}

void EqProcessor::reset() noexcept
{
    filters.reset();
}

void EqProcessor::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    if (context.isBypassed)
        return;

    filters.process (context);
}

std::array<EqProcessor::BandFilter*, EqProcessor::numBands> EqProcessor::bandFilters() noexcept
{
    return { &filters.get<0>(), &filters.get<1>(), &filters.get<2>(), &filters.get<3>(), &filters.get<4>(),
             &filters.get<5>(), &filters.get<6>(), &filters.get<7>(), &filters.get<8>() };
}
