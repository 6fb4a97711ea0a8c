#include "ImpulseResponseProcessor.h"
#include "core/BlockSections.h"
#include "core/ParameterHelpers.h"

#include <cmath>

namespace
{
juce::AudioParameterFloatAttributes levelAttributes()
{
    // The knob shows whole decibels, truncated toward zero (-12.7 reads -12).
    return juce::AudioParameterFloatAttributes()
        .withLabel ("dB")
        .withStringFromValueFunction ([] (float value, int) { return juce::String ((int) value); })
        .withValueFromStringFunction ([] (const juce::String& text) { return text.getFloatValue(); });
}

void storeIfChanged (std::atomic<bool>& flag, bool value) noexcept
{
    if (flag.load() != value)
        flag.store (value);
}
} // namespace

//==============================================================================
ImpulseResponseProcessor::ImpulseResponseProcessor()
{
    leftPath.gain.setRampDurationSeconds (Vantor::Filters::gainRampSeconds);
    rightPath.gain.setRampDurationSeconds (Vantor::Filters::gainRampSeconds);
}

ImpulseResponseProcessor::~ImpulseResponseProcessor()
{
    // A read under way posts its news when it ends: it ends first, so no
    // news is left pending for an object that is gone.
    loader.stop();
    cancelPendingUpdate();
}

void ImpulseResponseProcessor::addListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    listeners.add (listener);
}

void ImpulseResponseProcessor::removeListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    listeners.remove (listener);
}

void ImpulseResponseProcessor::announceExternalIR (bool leftSide)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        callListeners (leftSide);
        return;
    }

    (leftSide ? leftAnnouncementPending : rightAnnouncementPending).store (true);
    triggerAsyncUpdate();
}

void ImpulseResponseProcessor::postStatusChange (bool leftSide)
{
    // On the worker: the listeners hear of it on the message thread.
    (leftSide ? leftStatusPending : rightStatusPending).store (true);
    triggerAsyncUpdate();
}

void ImpulseResponseProcessor::handleAsyncUpdate()
{
    if (leftAnnouncementPending.exchange (false))
        callListeners (true);
    if (rightAnnouncementPending.exchange (false))
        callListeners (false);

    // After the paths, so a panel ends up showing what plays.
    for (const auto leftSide : { true, false })
        if ((leftSide ? leftStatusPending : rightStatusPending).exchange (false))
            listeners.call ([this, leftSide] (Listener& listener) { listener.impulseResponseStatusChanged (*this, leftSide); });
}

void ImpulseResponseProcessor::callListeners (bool leftSide)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto path = leftSide ? getLeftExternalIR() : getRightExternalIR();
    listeners.call ([this, leftSide, &path] (Listener& listener)
                    {
                        if (leftSide)
                            listener.leftExternalIRChanged (*this, path);
                        else
                            listener.rightExternalIRChanged (*this, path);
                    });
}

void ImpulseResponseProcessor::addParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                              IRParameters& parameters)
{
    using namespace Vantor::Params;
    using juce::AudioParameterBool;
    using juce::AudioParameterChoice;
    using juce::AudioParameterFloat;

    auto& mainGroup = appendGroup (layout, "mainIRLoader", "Main - IR Loader");
    auto& leftGroup = appendGroup (layout, "leftIRLoader", "Main - Left IR Loader");
    auto& rightGroup = appendGroup (layout, "rightIRLoader", "Main - Right IR Loader");

    parameters.irProcessingEnabled = addTo<AudioParameterBool> (mainGroup, id ("irProcessingEnabled"), "IR Loader - Enabled", true);

    const juce::NormalisableRange<float> levelRange { minimumLevelDb, maximumLevelDb };
    const auto choices = IRCatalogue::getDisplayNames();

    parameters.leftImpulseResponseEnabled = addTo<AudioParameterBool> (leftGroup, id ("leftImpulseResponseEnabled"),
                                                                       "Left IR Prcoessor Enabled", true);
    parameters.leftIrPolarityFlipped = addTo<AudioParameterBool> (leftGroup, id ("leftIrPolarityFlipped"),
                                                                  "Left IR Polarity Flipped", false);
    parameters.leftImpulseResponseLevel = addTo<AudioParameterFloat> (leftGroup, id ("leftImpulseResponseLevel"),
                                                                      "Left IR Level", levelRange, 0.0f, levelAttributes());
    parameters.leftImpulseResponseIndex = addTo<AudioParameterChoice> (leftGroup, id ("leftImpulseResponseIndex"),
                                                                       "Left IR", choices, IRCatalogue::defaultChoice);

    parameters.rightImpulseResponseEnabled = addTo<AudioParameterBool> (rightGroup, id ("rightImpulseResponseEnabled"),
                                                                        "Right IR Prcoessor Enabled", false);
    parameters.rightIrPolarityFlipped = addTo<AudioParameterBool> (rightGroup, id ("rightIrPolarityFlipped"),
                                                                   "Right IR Polarity Flipped", false);
    parameters.rightImpulseResponseLevel = addTo<AudioParameterFloat> (rightGroup, id ("rightImpulseResponseLevel"),
                                                                       "Right IR Level", levelRange, 0.0f, levelAttributes());
    parameters.rightImpulseResponseIndex = addTo<AudioParameterChoice> (rightGroup, id ("rightImpulseResponseIndex"),
                                                                        "Right IR", choices, IRCatalogue::defaultChoice);
}

void ImpulseResponseProcessor::update (const IRParameters& parameters, const Vantor::StageContext&) noexcept
{
    using Vantor::Params::isOn;

    storeIfChanged (leftEnabled, isOn (parameters.leftImpulseResponseEnabled));
    storeIfChanged (rightEnabled, isOn (parameters.rightImpulseResponseEnabled));

    bool reloadNeeded = false;

    if (const auto flipped = isOn (parameters.leftIrPolarityFlipped); flipped != leftPolarityFlipped.load())
    {
        leftPolarityFlipped.store (flipped);
        reloadNeeded = true;
    }

    if (const auto flipped = isOn (parameters.rightIrPolarityFlipped); flipped != rightPolarityFlipped.load())
    {
        rightPolarityFlipped.store (flipped);
        reloadNeeded = true;
    }

    selectBuiltIn (*parameters.leftImpulseResponseIndex, leftFileIndex, reloadNeeded);
    selectBuiltIn (*parameters.rightImpulseResponseIndex, rightFileIndex, reloadNeeded);

    using Vantor::Params::decibelsToGain;
    leftLevel = decibelsToGain (parameters.leftImpulseResponseLevel->get());
    rightLevel = decibelsToGain (parameters.rightImpulseResponseLevel->get());
    applyLevels();

    if (reloadNeeded)
        reloadImpulseResponses();
}

void ImpulseResponseProcessor::setPathsSpread (bool shouldSpread) noexcept
{
    otherPathShare.setTargetValue (shouldSpread ? 0.0f : 1.0f);
}

void ImpulseResponseProcessor::setChannelsIdentical (bool identical) noexcept
{
    if (identical == channelsIdentical)
        return;

    // Channel 1 of a shared path sat out; both start clean either way.
    channelsIdentical = identical;
    resetPaths();
}

void ImpulseResponseProcessor::applyLevels() noexcept
{
    leftPath.gain.setGainLinear (rateCompensation * leftLevel);
    rightPath.gain.setGainLinear (rateCompensation * rightLevel);
}

void ImpulseResponseProcessor::selectBuiltIn (const juce::AudioParameterChoice& choice, std::atomic<int>& fileIndex,
                                              bool& reloadNeeded) noexcept
{
    const auto index = juce::jlimit (0, IRCatalogue::numChoices - 1, choice.getIndex());

    // An external entry only records the choice; which response it gets is
    // decided by the next reload.
    if (IRCatalogue::isExternalEntry (index))
    {
        fileIndex.store (index);
        return;
    }

    if (index != fileIndex.load())
    {
        fileIndex.store (index);
        reloadNeeded = true;
    }
}

void ImpulseResponseProcessor::prepare (const juce::dsp::ProcessSpec& spec)
{
    // The paths handle at most stereo; the main processor offers no more.
    // Longer blocks are cut into sections, so the buffers for the two paths'
    // results and a cross-fade's outgoing response stay small.
    pathSpec = { spec.sampleRate, (juce::uint32) convolutionSectionSamples, juce::jlimit (1u, 2u, spec.numChannels) };
    scratch.setSize (4, (int) pathSpec.maximumBlockSize);

    rateCompensation = pathSpec.sampleRate > 0.0
                           ? (float) std::sqrt (levelReferenceSampleRate / pathSpec.sampleRate)
                           : 1.0f;
    applyLevels();
    loader.setProcessing (pathSpec.sampleRate, (int) pathSpec.numChannels);
    otherPathShare.reset (pathSpec.sampleRate, Vantor::Filters::gainRampSeconds);
    leftPath.prepare (pathSpec);
    rightPath.prepare (pathSpec);
    prepared = true;

    reloadImpulseResponses();
    waitUntilIdle (loadTimeoutMilliseconds);
}

void ImpulseResponseProcessor::reset() noexcept
{
    leftPath.reset();
    rightPath.reset();
    reloadImpulseResponses();
}

void ImpulseResponseProcessor::skipRamps() noexcept
{
    leftPath.gain.reset();
    rightPath.gain.reset();
    otherPathShare.setCurrentAndTargetValue (otherPathShare.getTargetValue());
}

void ImpulseResponseProcessor::reloadImpulseResponses() noexcept
{
    loader.request (leftFileIndex.load(), rightFileIndex.load());
}

void ImpulseResponseProcessor::setLeftExternalIR (const juce::String& fullPath) { setExternalIR (true, fullPath); }
void ImpulseResponseProcessor::setRightExternalIR (const juce::String& fullPath) { setExternalIR (false, fullPath); }

void ImpulseResponseProcessor::setExternalIR (bool leftSide, const juce::String& fullPath)
{
    if (loader.setExternalPath (leftSide, fullPath))
        reloadImpulseResponses();
}

juce::String ImpulseResponseProcessor::getLeftExternalIR() const { return loader.getExternalPath (true); }
juce::String ImpulseResponseProcessor::getRightExternalIR() const { return loader.getExternalPath (false); }

//==============================================================================
void ImpulseResponseProcessor::takeOverFinishedReloads() noexcept
{
    // While the worker publishes, the next block takes it. A new response
    // fades in over the one playing; the one let go stays in the slot for
    // the worker to free.
    // Unheard, it plays at once.
    loader.tryTakeOver ([this] (bool leftSide, std::unique_ptr<PreparedResponse>& slot)
                        { slot = install (leftSide, std::move (slot), ! unheard); });
}

std::unique_ptr<PreparedResponse> ImpulseResponseProcessor::install (bool leftSide, std::unique_ptr<PreparedResponse> response,
                                                                     bool fade) noexcept
{
    auto& path = leftSide ? leftPath : rightPath;
    auto& responseStereo = leftSide ? leftResponseStereo : rightResponseStereo;
    const auto stereo = response != nullptr && response->isStereo();
    // A stereo response needs channel 1, which sat out while a mono one was
    // shared: the path starts clean rather than play what it heard long ago.
    const auto startsClean = channelsIdentical && stereo && ! responseStereo.load();
    responseStereo.store (stereo);
    auto letGo = path.convolution.play (std::move (response), fade && ! startsClean);
    if (startsClean)
        path.reset();
    return letGo;
}

void ImpulseResponseProcessor::resetPaths() noexcept
{
    leftPath.reset();
    rightPath.reset();
}

bool ImpulseResponseProcessor::waitUntilIdle (int timeoutMilliseconds)
{
    if (! loader.waitForRequested (timeoutMilliseconds))
        return false;

    installPendingNow();
    return true;
}

void ImpulseResponseProcessor::installPendingNow()
{
    // The newest responses play from the next sample instead of fading in,
    // the same way whether or not a block already began a fade to them.
    // A path that got nothing new keeps ringing on.
    bool installed[2] = { false, false };
    loader.takeOver ([this, &installed] (bool leftSide, std::unique_ptr<PreparedResponse>& slot)
                     {
                         slot = install (leftSide, std::move (slot), false);
                         installed[leftSide ? 0 : 1] = true;
                     });
    for (auto* path : { &leftPath, &rightPath })
        if (installed[path == &leftPath ? 0 : 1] || path->convolution.isCrossfading())
            path->convolution.settle();
}

//==============================================================================
void ImpulseResponseProcessor::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    if (! prepared)
        return;

    takeOverFinishedReloads();

    if (context.isBypassed)
        return;

    if (! leftEnabled.load() && ! rightEnabled.load())
        return;

    const auto& block = context.getOutputBlock();
    const auto channels = juce::jmin (block.getNumChannels(), (size_t) pathSpec.numChannels);

    Vantor::forEachSection (block.getSubsetChannelBlock (0, channels), (size_t) pathSpec.maximumBlockSize,
                            [this] (const juce::dsp::AudioBlock<float>& section) { processSection (section); });
}

void ImpulseResponseProcessor::processSection (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto left = leftEnabled.load();
    const auto right = rightEnabled.load();

    if (left != right)
    {
        // One path plays on every channel; a later second path starts
        // from where the switch points now.
        otherPathShare.setCurrentAndTargetValue (otherPathShare.getTargetValue());
        convolvedOnce = runPathOnce (left, block);
        return;
    }

    // Both paths see the same input; summed, their results add unscaled, so
    // equal paths in phase add 6 dB and opposite polarities cancel.
    const auto channels = block.getNumChannels();
    const auto length = block.getNumSamples();
    const juce::dsp::AudioBlock<float> scratchBlock (scratch);
    const auto leftResult = scratchBlock.getSubsetChannelBlock (0, channels).getSubBlock (0, length);
    const auto rightResult = scratchBlock.getSubsetChannelBlock (2, channels).getSubBlock (0, length);

    leftResult.copyFrom (block);
    rightResult.copyFrom (block);
    const auto leftOnce = runPathOnce (true, leftResult);
    const auto rightOnce = runPathOnce (false, rightResult);
    convolvedOnce = leftOnce && rightOnce;
    mixPaths (leftResult, rightResult, block);
}

bool ImpulseResponseProcessor::runPathOnce (bool leftSide, const juce::dsp::AudioBlock<float>& block) noexcept
{
    auto& path = leftSide ? leftPath : rightPath;
    const auto flip = (leftSide ? leftPolarityFlipped : rightPolarityFlipped).load();
    const auto once = channelsIdentical && block.getNumChannels() == 2
                      && ! (leftSide ? leftResponseStereo : rightResponseStereo).load();
    if (! once)
    {
        runPath (path, block, flip);
        return false;
    }

    runPath (path, block.getSingleChannelBlock (0), flip);
    block.getSingleChannelBlock (1).copyFrom (block.getSingleChannelBlock (0));
    return true;
}

void ImpulseResponseProcessor::mixPaths (const juce::dsp::AudioBlock<float>& leftResult,
                                         const juce::dsp::AudioBlock<float>& rightResult,
                                         const juce::dsp::AudioBlock<float>& output) noexcept
{
    const auto summed = ! otherPathShare.isSmoothing() && otherPathShare.getTargetValue() == 1.0f;
    if (output.getNumChannels() < 2 || summed)
    {
        leftResult.add (rightResult);
        output.copyFrom (leftResult);
        return;
    }

    // Channel 0 is the left path's and channel 1 the right path's, each
    // with its share of the other.
    auto* left = output.getChannelPointer (0);
    auto* right = output.getChannelPointer (1);
    const auto* leftOwn = leftResult.getChannelPointer (0);
    const auto* leftOther = rightResult.getChannelPointer (0);
    const auto* rightOwn = rightResult.getChannelPointer (1);
    const auto* rightOther = leftResult.getChannelPointer (1);
    for (size_t i = 0; i < output.getNumSamples(); ++i)
    {
        const auto share = otherPathShare.getNextValue();
        left[i] = leftOwn[i] + share * leftOther[i];
        right[i] = rightOwn[i] + share * rightOther[i];
    }
}

void ImpulseResponseProcessor::runPath (IRPath& path, const juce::dsp::AudioBlock<float>& block, bool flipPolarity) noexcept
{
    auto inOut = block;
    path.process (juce::dsp::ProcessContextReplacing<float> (inOut));
    if (flipPolarity)
        inOut.negate();
}
