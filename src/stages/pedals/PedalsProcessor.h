#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "TheHowlerProcessor.h"
#include "TweakerProcessor.h"
#include "TS808Processor.h"
#include "PedalsParameters.h"

// The pedal board: Tweaker, Faux-tin and The Howler in this fixed order. The
// board's own switch is applied by the main chain, which skips the board when
// it is off; each pedal's switch is applied here.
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
    void updateParameters (const PedalsParameters& parameters, double sampleRate) noexcept;

    void prepare (const juce::dsp::ProcessSpec& spec);
    // The Faux-tin pedal is left alone: its network carries on over a reset.
    void reset() noexcept;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    TweakerProcessor& getTweaker() noexcept { return chain.get<tweakerIndex>(); }
    TS808Processor& getTS808() noexcept { return chain.get<ts808Index>(); }
    TheHowlerProcessor& getHowler() noexcept { return chain.get<howlerIndex>(); }

private:
    // The Faux-tin flag is never set: that pedal applies its switch inside.
    juce::dsp::ProcessorChain<TweakerProcessor, TS808Processor, TheHowlerProcessor> chain;
};
