#include "PedalsProcessor.h"
#include "core/ParameterHelpers.h"

void PedalsProcessor::addParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout, PedalsParameters& parameters)
{
    using namespace Vantor::Params;

    auto& board = appendGroup (layout, "pedals", "Main - Pedals");
    parameters.pedalsEnabled = addTo<juce::AudioParameterBool> (board, id ("pedalsEnabled"), "Pedals - Enabled", true);

    TweakerProcessor::addParameters (appendGroup (layout, "mainTweaker", "Main - Tweaker"), parameters.tweaker);
    TheHowlerProcessor::addParameters (layout, parameters.howler);
    TS808Processor::addParameters (appendGroup (layout, "Faux-tin", "Main - Faux-tin"), parameters.ts808);
}

void PedalsProcessor::updateParameters (const PedalsParameters& parameters, double sampleRate) noexcept
{
    using Vantor::Params::isOn;

    chain.setBypassed<tweakerIndex> (! isOn (parameters.tweaker.enabled));
    chain.get<tweakerIndex>().updateParameters (parameters.tweaker, sampleRate);

    chain.setBypassed<howlerIndex> (! isOn (parameters.howler.enabled));
    chain.get<howlerIndex>().updateParameters (parameters.howler);

    chain.get<ts808Index>().updateParameters (parameters.ts808, sampleRate);
}

void PedalsProcessor::prepare (const juce::dsp::ProcessSpec& spec)
{
    chain.prepare (spec);
}

void PedalsProcessor::reset() noexcept
{
    chain.get<tweakerIndex>().reset();
    chain.get<howlerIndex>().reset();
}

void PedalsProcessor::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    if (context.isBypassed)
        return;

    chain.process (context);
}
