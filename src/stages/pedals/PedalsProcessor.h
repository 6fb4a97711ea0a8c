#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "TheHowlerProcessor.h"
#include "TweakerProcessor.h"
#include "TS808Processor.h"
#include "PedalsParameters.h"
#include "core/StageContext.h"
#include "dsp/BypassDelay.h"

// The pedal board: Tweaker, Faux-tin and The Howler in this fixed order. The
// board's own switch reaches it as a bypassed context; each pedal's switch is
// applied here the same way, by marking that pedal's context bypassed.
//
// Bypassed, the board plays its input delayed by its latency (the Faux-tin's)
// and all three pedals stay frozen.
class PedalsProcessor
{
public:
    enum Element
    {
        tweakerIndex,
        ts808Index,
        howlerIndex
    };

    // Appends the board's group and the pedals' groups to the layout, in host order.
    static void addParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout, PedalsParameters& parameters);
    // Updates switched-off pedals too, so they resume with current settings.
    void update (const PedalsParameters& parameters, const Vantor::StageContext& context) noexcept;

    void prepare (const juce::dsp::ProcessSpec& spec);
    // The Faux-tin pedal is left alone: its network carries on over a reset.
    void reset() noexcept;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;
    // The Faux-tin's converters; the other pedals report none.
    int getLatencySamples() const noexcept;

    TweakerProcessor& getTweaker() noexcept { return chain.get<tweakerIndex>(); }
    TS808Processor& getTS808() noexcept { return chain.get<ts808Index>(); }
    TheHowlerProcessor& getHowler() noexcept { return chain.get<howlerIndex>(); }

private:
    juce::dsp::ProcessorChain<TweakerProcessor, TS808Processor, TheHowlerProcessor> chain;
    BypassDelay bypassDelay;
};
