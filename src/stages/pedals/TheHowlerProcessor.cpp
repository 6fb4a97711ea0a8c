#include "TheHowlerProcessor.h"
#include "core/BlockSections.h"
#include "core/ParameterHelpers.h"

namespace
{
// The Linkwitz-Riley, TPT and ladder filters are only defined below half the
// sample rate; cutoffs above that (possible at low host rates) are held here.

constexpr float gainRangeDb = 40.0f;
constexpr float uiGainRangeDb = 10.0f;
constexpr float minimumFrequencyHz = 20.0f;
constexpr float minimumLadderCutoffHz = 10.0f;
constexpr float maximumFrequencyHz = 22000.0f;
constexpr float frequencySkew = 0.25f;
constexpr float maximumLadderDriveDb = 40.0f;

juce::String wholeNumber (float value, int)
{
    return juce::String ((int) value); // truncated toward zero: 59.9 shows "59"
}

juce::AudioParameterFloatAttributes wholeNumberAttributes (const juce::String& label)
{
    return juce::AudioParameterFloatAttributes()
        .withLabel (label)
        .withStringFromValueFunction (wholeNumber)
        .withValueFromStringFunction (Vantor::Params::leadingNumber);
}

float proportionOf (const juce::AudioParameterFloat* percentage) noexcept
{
    const auto proportion = percentage->get() / TheHowlerProcessor::percent;
    return juce::jlimit (0.0f, 1.0f, proportion);
}
} // namespace

//==============================================================================
MultibandSplit::MultibandSplit()
{
    lowpass.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
    highpass.setType (juce::dsp::LinkwitzRileyFilterType::highpass);
    lowVolume.setRampDurationSeconds (Vantor::Filters::gainRampSeconds);
    highVolume.setRampDurationSeconds (Vantor::Filters::gainRampSeconds);
}

void MultibandSplit::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    lowpass.prepare (spec);
    highpass.prepare (spec);
    lowVolume.prepare (spec);
    highVolume.prepare (spec);

    // Room for two bands of at least two channels each.
    channelsPerBand = juce::jmax ((size_t) 2, (size_t) spec.numChannels);
    scratch.setSize ((int) (2 * channelsPerBand), (int) spec.maximumBlockSize, false, true, false);
}

void MultibandSplit::reset() noexcept
{
    lowpass.reset();
    highpass.reset();
    lowVolume.reset();
    highVolume.reset();
}

void MultibandSplit::setCrossoverFrequency (float frequencyHz) noexcept
{
    lowpass.setCutoffFrequency (frequencyHz);
    highpass.setCutoffFrequency (frequencyHz);
}

void MultibandSplit::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    if (context.isBypassed)
        return;

    auto& block = context.getOutputBlock();
    const auto numChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();
    if (numChannels > channelsPerBand || numSamples > (size_t) scratch.getNumSamples() || numSamples == 0)
        return;

    juce::dsp::AudioBlock<float> scratchBlock (scratch);
    auto low = scratchBlock.getSubsetChannelBlock (0, numChannels).getSubBlock (0, numSamples);
    auto high = scratchBlock.getSubsetChannelBlock (channelsPerBand, numChannels).getSubBlock (0, numSamples);
    low.copyFrom (block);
    high.copyFrom (block);

    const juce::dsp::ProcessContextReplacing<float> lowContext (low), highContext (high);
    lowpass.process (lowContext);
    lowVolume.process (lowContext);
    highpass.process (highContext);
    highVolume.process (highContext);

    block.replaceWithSumOf (low, high);
}

//==============================================================================
TheHowlerProcessor::TheHowlerProcessor()
{
    mainMix.setMixingRule (juce::dsp::DryWetMixingRule::linear);
    chain.get<inputGainIndex>().setRampDurationSeconds (Vantor::Filters::gainRampSeconds);
    chain.get<outputGainIndex>().setRampDurationSeconds (Vantor::Filters::gainRampSeconds);
}

void TheHowlerProcessor::addParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                        HowlerParameters& parameters)
{
    using namespace Vantor::Params;
    using juce::AudioParameterBool;
    using juce::AudioParameterChoice;
    using juce::AudioParameterFloat;

    const juce::NormalisableRange<float> gainRange { -gainRangeDb, gainRangeDb };
    const juce::NormalisableRange<float> uiGainRange { -uiGainRangeDb, uiGainRangeDb };
    const juce::NormalisableRange<float> percentRange { 0.0f, percent };
    const juce::NormalisableRange<float> frequencyRange { minimumFrequencyHz, maximumFrequencyHz, 0.0f, frequencySkew };
    const juce::NormalisableRange<float> ladderCutoffRange { minimumLadderCutoffHz, maximumFrequencyHz, 0.0f, frequencySkew };

    auto& main = appendGroup (layout, "mainHowler", "Main - The Howler");
    parameters.enabled = addTo<AudioParameterBool> (main, id ("pluginEnabledHowler"), "The Howler - Enabled", false);
    parameters.inputGain = addTo<AudioParameterFloat> (main, id ("inputGainHowler"), "The Howler - Input Hidden",
                                                       gainRange, 20.0f, twoDecimalAttributes ("dB"));
    parameters.outputGain = addTo<AudioParameterFloat> (main, id ("outputGainHowler"), "The Howler - Output Hidden",
                                                        gainRange, -4.0f, twoDecimalAttributes ("dB"));
    parameters.inputGainUi = addTo<AudioParameterFloat> (main, id ("inputGainUiHowler"), "The Howler - Input",
                                                         uiGainRange, 0.0f, twoDecimalAttributes ("dB"));
    parameters.outputGainUi = addTo<AudioParameterFloat> (main, id ("outputGainUiHowler"), "The Howler - Output",
                                                          uiGainRange, 0.0f, twoDecimalAttributes ("dB"));
    parameters.mix = addTo<AudioParameterFloat> (main, id ("mixHowler"), "Mix", percentRange, 100.0f,
                                                 wholeNumberAttributes ("%"));

    auto& bias = appendGroup (layout, "biasHowler", "Bias - The Howler");
    parameters.biasEnabled = addTo<AudioParameterBool> (bias, id ("biasEnabledHowler"), "The Howler - Bias Enabled", false);
    parameters.bias = addTo<AudioParameterFloat> (bias, id ("biasHowler"), "The Howler - Bias",
                                                  juce::NormalisableRange<float> { -1.0f, 1.0f }, 0.0f);

    auto& distortion = appendGroup (layout, "distortionHowler", "Distortion - The Howler");
    parameters.distortionEnabled = addTo<AudioParameterBool> (distortion, id ("distortionEnabledHowler"),
                                                              "The Howler - Distortion Enabled", true);
    parameters.distortionType = addTo<AudioParameterChoice> (distortion, id ("distortionTypeHowler"), "The Howler - Waveshaper",
                                                             juce::StringArray { "std::tanh", "Approx. tanh" }, 0);
    parameters.distortionInGain = addTo<AudioParameterFloat> (distortion, id ("distortionInGainHowler"), "The Howler - Gain",
                                                              gainRange, 12.0f, twoDecimalAttributes ("dB"));
    parameters.distortionLowpass = addTo<AudioParameterFloat> (distortion, id ("distortionLowpassHowler"),
                                                               "The Howler - Post Low-pass", frequencyRange, 6295.0f,
                                                               twoDecimalAttributes ("Hz"));
    parameters.distortionHighpass = addTo<AudioParameterFloat> (distortion, id ("distortionHighpassHowler"),
                                                                "The Howler - Pre High-pass", frequencyRange, 54.0f,
                                                                twoDecimalAttributes ("Hz"));
    parameters.distortionCompGain = addTo<AudioParameterFloat> (distortion, id ("distortionCompGainHowler"),
                                                                "The Howler - Compensate", gainRange, -4.0f,
                                                                twoDecimalAttributes ("dB"));
    parameters.distortionMix = addTo<AudioParameterFloat> (distortion, id ("distortionMixHowler"), "The Howler - Mix",
                                                           percentRange, 60.0f, wholeNumberAttributes ("%"));
    parameters.distortionOversampler = addTo<AudioParameterChoice> (
        distortion, id ("distortionOversamplerHowler"), "The Howler - Oversampling",
        juce::StringArray { "2X", "4X", "8X", "2X compensated", "4X compensated", "8X compensated" },
        DistortionStage::fourTimes);

    auto& multiband = appendGroup (layout, "multibandHowler", "Multi Band - The Howler");
    parameters.multiBandEnabled = addTo<AudioParameterBool> (multiband, id ("multiBandEnabledHowler"),
                                                             "The Howler - Multi-band Enabled", true);
    parameters.multiBandFreq = addTo<AudioParameterFloat> (multiband, id ("multiBandFreqHowler"), "The Howler - Sep. Freq.",
                                                           frequencyRange, 248.0f, twoDecimalAttributes ("Hz"));
    parameters.multiBandLowVolume = addTo<AudioParameterFloat> (multiband, id ("multiBandLowVolumeHowler"),
                                                                "The Howler - Low volume", gainRange, -25.0f,
                                                                twoDecimalAttributes ("dB"));
    parameters.multiBandHighVolume = addTo<AudioParameterFloat> (multiband, id ("multiBandHighVolumeHowler"),
                                                                 "The Howler - High volume", gainRange, 2.0f,
                                                                 twoDecimalAttributes ("dB"));

    auto& ladder = appendGroup (layout, "ladderHowler", "Ladder - The Howler");
    parameters.ladderEnabled = addTo<AudioParameterBool> (ladder, id ("ladderEnabledHowler"), "The Howler - Ladder Enabled", true);
    parameters.ladderMode = addTo<AudioParameterChoice> (ladder, id ("ladderModeHowler"), "The Howler - Mode",
                                                         juce::StringArray { "LP12", "LP24", "HP12", "HP24", "BP12", "BP24" }, 1);
    parameters.ladderCutoff = addTo<AudioParameterFloat> (ladder, id ("ladderCutoffHowler"), "The Howler - Frequency",
                                                          ladderCutoffRange, 5350.0f, twoDecimalAttributes ("Hz"));
    parameters.ladderResonance = addTo<AudioParameterFloat> (ladder, id ("ladderResonanceHowler"), "The Howler - Resonance",
                                                             percentRange, 0.0f, wholeNumberAttributes ("%"));
    parameters.ladderDrive = addTo<AudioParameterFloat> (ladder, id ("ladderDriveHowler"), "The Howler - Drive",
                                                         juce::NormalisableRange<float> { 0.0f, maximumLadderDriveDb }, 4.42f,
                                                         twoDecimalAttributes ("dB"));
}

void TheHowlerProcessor::update (const HowlerParameters& parameters, const Vantor::StageContext&) noexcept
{
    using Vantor::Params::decibelsToGain;
    using Vantor::Params::isOn;

    // Every setting is applied on every update, a new oversampling choice
    // included: an update that stopped at the oversampler would leave the
    // gains at their silent starting values until some other knob moved.
    auto& distortion = chain.get<distortionIndex>();
    distortion.setOversamplerIndex (parameters.distortionOversampler->getIndex());
    distortion.setShaperType (parameters.distortionType->getIndex());
    distortion.setPostLowpassCutoff (parameters.distortionLowpass->get());
    distortion.setPreHighpassCutoff (parameters.distortionHighpass->get());
    distortion.setDriveGainDecibels (parameters.distortionInGain->get());
    distortion.setCompensationGainDecibels (parameters.distortionCompGain->get());
    distortion.setMixProportion (proportionOf (parameters.distortionMix));
    chain.setBypassed<distortionIndex> (! isOn (parameters.distortionEnabled));

    chain.get<inputGainIndex>().setGainDecibels (parameters.inputGain->get());
    chain.get<outputGainIndex>().setGainDecibels (parameters.outputGain->get());

    mainMix.setWetMixProportion (proportionOf (parameters.mix));

    auto& split = chain.get<multibandIndex>();
    const auto multibandOn = isOn (parameters.multiBandEnabled);
    split.setCrossoverFrequency (belowNyquist (parameters.multiBandFreq->get()));
    split.setLowVolumeDecibels (multibandOn ? parameters.multiBandLowVolume->get() : 0.0f);
    split.setHighVolumeDecibels (multibandOn ? parameters.multiBandHighVolume->get() : 0.0f);
    chain.setBypassed<multibandIndex> (! multibandOn);

    auto& ladder = chain.get<ladderIndex>();
    ladder.setCutoffFrequencyHz (belowNyquist (parameters.ladderCutoff->get()));
    ladder.setResonance (proportionOf (parameters.ladderResonance));
    // The drive range starts at 0 dB, so the factor never drops below the
    // ladder's minimum of 1.
    ladder.setDrive (juce::jmax (1.0f, decibelsToGain (parameters.ladderDrive->get())));
    ladder.setMode (ladderModeForIndex (parameters.ladderMode->getIndex()));
    chain.setBypassed<ladderIndex> (! isOn (parameters.ladderEnabled));
}

juce::dsp::LadderFilterMode TheHowlerProcessor::ladderModeForIndex (int index) noexcept
{
    using Mode = juce::dsp::LadderFilterMode;

    switch (index)
    {
        case 0: return Mode::LPF12;
        case 1: return Mode::LPF24;
        case 2: return Mode::HPF12;
        case 3: return Mode::HPF24;
        case 4: return Mode::BPF12;
        default: return Mode::BPF24;
    }
}

float TheHowlerProcessor::belowNyquist (float frequencyHz) const noexcept
{
    // Before the first preparation there is no rate to limit against; the
    // update after prepare applies the limit.
    if (! (sampleRate > 0.0))
        return frequencyHz;
    return juce::jmin (frequencyHz, (float) (sampleRate * Vantor::Filters::maximumCutoffFractionOfRate));
}

void TheHowlerProcessor::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    maximumBlockSize = juce::jmax ((size_t) 1, (size_t) spec.maximumBlockSize);
    mainMix.prepare (spec);
    chain.prepare (spec);
    reset();
}

void TheHowlerProcessor::reset() noexcept
{
    mainMix.reset();
    chain.reset();
}

void TheHowlerProcessor::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    if (context.isBypassed)
        return;

    // The mixers and the scratch space hold one prepared block, so anything
    // longer is taken in prepared-size sections.
    Vantor::forEachSection (context.getOutputBlock(), maximumBlockSize, [this] (juce::dsp::AudioBlock<float> section)
    {
        mainMix.pushDrySamples (section);
        chain.process (juce::dsp::ProcessContextReplacing<float> (section));
        mainMix.mixWetSamples (section);
    });
}
