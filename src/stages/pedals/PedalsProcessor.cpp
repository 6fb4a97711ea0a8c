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

void PedalsProcessor::update (const PedalsParameters& parameters, const Vantor::StageContext& context) noexcept
{
    using Vantor::Params::isOn;

    chain.setBypassed<tweakerIndex> (! isOn (parameters.tweaker.enabled));
    chain.get<tweakerIndex>().update (parameters.tweaker, context);

    chain.setBypassed<ts808Index> (! isOn (parameters.ts808.enabled));
    chain.get<ts808Index>().update (parameters.ts808, context);

    chain.setBypassed<howlerIndex> (! isOn (parameters.howler.enabled));
    chain.get<howlerIndex>().update (parameters.howler, context);
}

void PedalsProcessor::prepare (const juce::dsp::ProcessSpec& spec)
{
    chain.prepare (spec);
    bypassDelay.prepare (spec, getLatencySamples());
}

void PedalsProcessor::reset() noexcept
{
    chain.get<tweakerIndex>().reset();
    chain.get<howlerIndex>().reset();
    bypassDelay.reset();
}

void PedalsProcessor::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    if (bypassDelay.handles (context))
        return;

    // The framework's chain hands each pedal its bypass mark with the block.
    chain.process (context);
}

int PedalsProcessor::getLatencySamples() const noexcept
{
    return chain.get<tweakerIndex>().getLatencySamples() + chain.get<ts808Index>().getLatencySamples()
           + chain.get<howlerIndex>().getLatencySamples();
}
