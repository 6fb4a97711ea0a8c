#include "ImpulseResponseProcessor.h"
#include "core/BlockSections.h"
#include "core/ParameterHelpers.h"

#include <cmath>
#include <cstring>

namespace
{
struct BuiltInEntry
{
    const char* displayName;
    const char* fileName;
};

// The menu entries of both index parameters, in choice order. The last two
// are the external-file entries; their "file names" name no resource, so a
// reload that meets them plays the fallback response.
constexpr BuiltInEntry builtInEntries[] = {
    { "WattAReign", "WattAReign.wav" },
    { "AmpocalypseNow", "AmpocalypseNow.wav" },
    { "AmpsolutelyFabulous", "AmpsolutelyFabulous.wav" },
    { "Cab-inFever", "Cab-inFever.wav" },
    { "Cab-oodleOfFun", "Cab-oodleOfFun.wav" },
    { "FretNotMyFriend", "FretNotMyFriend.wav" },
    { "GraveyardGiggles", "GraveyardGiggles.wav" },
    { "MarshmallowMauler", "MarshmallowMauler.wav" },
    { "OhmSweetOhm", "OhmSweetOhm.wav" },
    { "PickOfTheLitter", "PickOfTheLitter.wav" },
    { "SoundsLikeAPlan", "SoundsLikeAPlan.wav" },
    { "StringsAndZings", "StringsAndZings.wav" },
    { "StringsAttached", "StringsAttached.wav" },
    { "StrummingShenanigans", "StrummingShenanigans.wav" },
    { "ThroneRoomTones", "ThroneRoomTones.wav" },
    { "Brasco - Chainsaw Bliss", "BrascoChainsawBliss.wav" },
    { "Kestrel - Mix Modern", "KL_MIX_Modern.wav" },
    { "Downtuned - Gonnojira", "TD_DT_Gonnojira.wav" },
    { "Rhythm - Bald Beauty", "TD_RH_BaldBeauty.wav" },
    { "<No Selected External IR>", "selected external" },
    { "Load External IR...", "load external" },
};

static_assert (std::size (builtInEntries) == ImpulseResponseProcessor::numChoices);

constexpr int firstTessalyEntry = 15;
constexpr int firstExternalEntry = 19;

// How often the idle loader looks for requests the audio thread filed (the
// audio thread cannot wake it: signalling an event takes a lock).
constexpr int loaderPollMilliseconds = 10;
constexpr int loaderStopTimeoutMilliseconds = 10000;

// Choosing an external menu entry never reloads by itself.
bool isExternalEntry (int index) noexcept
{
    const auto* name = builtInEntries[index].displayName;
    return std::strstr (name, "External") != nullptr || std::strstr (name, "external") != nullptr;
}

juce::StringArray displayNames (int first, int end)
{
    juce::StringArray names;
    for (int i = first; i < end; ++i)
        names.add (builtInEntries[i].displayName);
    return names;
}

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
class ImpulseResponseProcessor::Loader : public juce::Thread
{
public:
    explicit Loader (ImpulseResponseProcessor& ownerToServe)
        : juce::Thread ("Cabinet IR loader"), owner (ownerToServe)
    {
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            const auto requested = owner.requestedReloads.load();
            if (requested == owner.finishedReloads.load())
            {
                wait (loaderPollMilliseconds);
                continue;
            }

            owner.runReloadPass();
            owner.finishedReloads.store (requested);
            owner.reloadFinished.signal();
        }
    }

private:
    ImpulseResponseProcessor& owner;
};

//==============================================================================
juce::StringArray ImpulseResponseProcessor::getBuiltInIRDisplayNames() { return displayNames (0, numChoices); }
juce::StringArray ImpulseResponseProcessor::getRookeryIRDisplayNames() { return displayNames (0, firstTessalyEntry); }
juce::StringArray ImpulseResponseProcessor::getTessalyIRDisplayNames() { return displayNames (firstTessalyEntry, firstExternalEntry); }
juce::StringArray ImpulseResponseProcessor::getExternalIRDisplayNames() { return displayNames (firstExternalEntry, numChoices); }

juce::StringArray ImpulseResponseProcessor::getBuiltInIRFileNames()
{
    juce::StringArray names;
    for (const auto& entry : builtInEntries)
        names.add (entry.fileName);
    return names;
}

juce::String ImpulseResponseProcessor::getFileNameForDisplayName (const juce::String& displayName)
{
    for (const auto& entry : builtInEntries)
        if (displayName == entry.displayName)
            return entry.fileName;
    return {};
}

ImpulseResponseProcessor::ImpulseResponseProcessor()
{
    leftPath.get<gainIndex>().setRampDurationSeconds (Vantor::Filters::gainRampSeconds);
    rightPath.get<gainIndex>().setRampDurationSeconds (Vantor::Filters::gainRampSeconds);

    loader = std::make_unique<Loader> (*this);
    loader->startThread();
}

ImpulseResponseProcessor::~ImpulseResponseProcessor()
{
    cancelPendingUpdate();
    loader->signalThreadShouldExit();
    loader->notify();
    loader->stopThread (loaderStopTimeoutMilliseconds);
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

void ImpulseResponseProcessor::handleAsyncUpdate()
{
    if (leftAnnouncementPending.exchange (false))
        callListeners (true);
    if (rightAnnouncementPending.exchange (false))
        callListeners (false);
}

void ImpulseResponseProcessor::callListeners (bool leftSide)
{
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
    const auto choices = getBuiltInIRDisplayNames();

    parameters.leftImpulseResponseEnabled = addTo<AudioParameterBool> (leftGroup, id ("leftImpulseResponseEnabled"),
                                                                       "Left IR Prcoessor Enabled", true);
    parameters.leftIrPolarityFlipped = addTo<AudioParameterBool> (leftGroup, id ("leftIrPolarityFlipped"),
                                                                  "Left IR Polarity Flipped", false);
    parameters.leftImpulseResponseLevel = addTo<AudioParameterFloat> (leftGroup, id ("leftImpulseResponseLevel"),
                                                                      "Left IR Level", levelRange, 0.0f, levelAttributes());
    parameters.leftImpulseResponseIndex = addTo<AudioParameterChoice> (leftGroup, id ("leftImpulseResponseIndex"),
                                                                       "Left IR", choices, defaultChoice);

    parameters.rightImpulseResponseEnabled = addTo<AudioParameterBool> (rightGroup, id ("rightImpulseResponseEnabled"),
                                                                        "Right IR Prcoessor Enabled", false);
    parameters.rightIrPolarityFlipped = addTo<AudioParameterBool> (rightGroup, id ("rightIrPolarityFlipped"),
                                                                   "Right IR Polarity Flipped", false);
    parameters.rightImpulseResponseLevel = addTo<AudioParameterFloat> (rightGroup, id ("rightImpulseResponseLevel"),
                                                                       "Right IR Level", levelRange, 0.0f, levelAttributes());
    parameters.rightImpulseResponseIndex = addTo<AudioParameterChoice> (rightGroup, id ("rightImpulseResponseIndex"),
                                                                        "Right IR", choices, defaultChoice);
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

void ImpulseResponseProcessor::applyLevels() noexcept
{
    leftPath.get<gainIndex>().setGainLinear (rateCompensation * leftLevel);
    rightPath.get<gainIndex>().setGainLinear (rateCompensation * rightLevel);
}

void ImpulseResponseProcessor::selectBuiltIn (const juce::AudioParameterChoice& choice, std::atomic<int>& fileIndex,
                                              bool& reloadNeeded) noexcept
{
    const auto index = juce::jlimit (0, numChoices - 1, choice.getIndex());

    // An external entry only records the choice; which response it gets is
    // decided by the next reload.
    if (isExternalEntry (index))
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
    // The convolution handles at most stereo; the main processor offers no more.
    // Its engine runs FFTs sized by the block it was prepared for on every
    // call, so it is prepared for a fixed section whatever maximum the host
    // announces: a call then costs what its own length costs.
    pathSpec = { spec.sampleRate, (juce::uint32) convolutionSectionSamples, juce::jlimit (1u, 2u, spec.numChannels) };
    scratch.setSize (4, (int) pathSpec.maximumBlockSize);

    rateCompensation = pathSpec.sampleRate > 0.0
                           ? (float) std::sqrt (levelReferenceSampleRate / pathSpec.sampleRate)
                           : 1.0f;
    applyLevels();
    leftPath.prepare (pathSpec);
    rightPath.prepare (pathSpec);
    leftHandedOver.store (false);
    rightHandedOver.store (false);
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

void ImpulseResponseProcessor::reloadImpulseResponses() noexcept
{
    // The choices travel with the request, so the loader reads what was
    // selected when the reload was asked for.
    leftFileToLoad.store (leftFileIndex.load());
    rightFileToLoad.store (rightFileIndex.load());
    requestedReloads.fetch_add (1);
}

void ImpulseResponseProcessor::setLeftExternalIR (const juce::String& fullPath) { setExternalIR (leftExternalIR, fullPath); }
void ImpulseResponseProcessor::setRightExternalIR (const juce::String& fullPath) { setExternalIR (rightExternalIR, fullPath); }

void ImpulseResponseProcessor::setExternalIR (juce::String& storedPath, const juce::String& fullPath)
{
    {
        const std::lock_guard<std::mutex> lock (externalPathLock);
        if (storedPath == fullPath)
            return;
        storedPath = fullPath;
    }

    reloadImpulseResponses();
    loader->notify();
}

juce::String ImpulseResponseProcessor::getLeftExternalIR() const
{
    const std::lock_guard<std::mutex> lock (externalPathLock);
    return leftExternalIR;
}

juce::String ImpulseResponseProcessor::getRightExternalIR() const
{
    const std::lock_guard<std::mutex> lock (externalPathLock);
    return rightExternalIR;
}

//==============================================================================
void ImpulseResponseProcessor::runReloadPass()
{
    juce::String leftExternal, rightExternal;
    {
        const std::lock_guard<std::mutex> lock (externalPathLock);
        leftExternal = leftExternalIR;
        rightExternal = rightExternalIR;
    }

    PendingImpulseResponse left, right;

    // A file that exists but cannot be opened ends the pass: later paths keep
    // what they have, though both are still reset.
    if (readPath (leftExternal, leftFileToLoad.load(), left) != ImpulseResponseReader::Outcome::notOpened)
        readPath (rightExternal, rightFileToLoad.load(), right);

    {
        const juce::SpinLock::ScopedLockType lock (pendingLock);
        if (left.pending)
            std::swap (pendingLeft, left);
        if (right.pending)
            std::swap (pendingRight, right);
        pendingReset = true;
    }
    // Responses the audio thread never took are freed here, off its thread.
}

ImpulseResponseReader::Outcome ImpulseResponseProcessor::readPath (const juce::String& externalPath, int fileIndex,
                                                                   PendingImpulseResponse& destination)
{
    ImpulseResponseReader::ImpulseResponse response;
    auto outcome = ImpulseResponseReader::Outcome::unreadable;

    // A vanished file or a folder is ignored and the built-in choice plays.
    if (juce::File::isAbsolutePath (externalPath) && juce::File (externalPath).existsAsFile())
        outcome = reader.readFile (juce::File (externalPath), response);
    else if (fileIndex != noImpulseResponse)
        outcome = reader.readEmbedded (builtInEntries[juce::jlimit (0, numChoices - 1, fileIndex)].fileName, response);

    if (outcome == ImpulseResponseReader::Outcome::loaded)
    {
        destination.buffer = std::move (response.buffer);
        destination.sampleRate = response.sampleRate;
        destination.pending = true;
    }

    return outcome;
}

void ImpulseResponseProcessor::takeOverFinishedReloads() noexcept
{
    const juce::SpinLock::ScopedTryLockType lock (pendingLock);
    if (! lock.isLocked())
        return; // the loader is publishing; the next block takes it

    applyPending();
}

void ImpulseResponseProcessor::applyPending() noexcept
{
    if (pendingReset)
    {
        leftPath.reset();
        rightPath.reset();
        pendingReset = false;
    }

    handOver (pendingLeft, leftPath, leftHandedOver);
    handOver (pendingRight, rightPath, rightHandedOver);
}

void ImpulseResponseProcessor::handOver (PendingImpulseResponse& slot, IRPath& path, std::atomic<bool>& handedOver) noexcept
{
    if (! slot.pending)
        return;

    // Moving the buffer in only queues it: the convolution builds its engine
    // on its own thread, frees the buffer there, and cross-fades to it.
    path.get<convolutionIndex>().loadImpulseResponse (std::move (slot.buffer), slot.sampleRate,
                                                      juce::dsp::Convolution::Stereo::yes, trim, normalise);
    slot.pending = false;
    handedOver.store (true);
}

bool ImpulseResponseProcessor::waitUntilIdle (int timeoutMilliseconds)
{
    loader->notify();

    const auto start = juce::Time::getMillisecondCounter();
    while (finishedReloads.load() != requestedReloads.load())
    {
        const auto elapsed = (int) (juce::Time::getMillisecondCounter() - start);
        if (elapsed >= timeoutMilliseconds)
            return false;
        reloadFinished.wait (juce::jmin (timeoutMilliseconds - elapsed, 50));
    }

    installPendingNow();
    return true;
}

void ImpulseResponseProcessor::installPendingNow()
{
    {
        const juce::SpinLock::ScopedLockType lock (pendingLock);
        applyPending();
    }

    if (! prepared)
        return;

    // Preparing a convolution builds its queued engine right here, so the
    // new response plays from the next sample instead of fading in.
    if (leftHandedOver.exchange (false))
        leftPath.get<convolutionIndex>().prepare (pathSpec);
    if (rightHandedOver.exchange (false))
        rightPath.get<convolutionIndex>().prepare (pathSpec);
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
        if (left)
            runPath (leftPath, block, leftPolarityFlipped.load());
        else
            runPath (rightPath, block, rightPolarityFlipped.load());
        return;
    }

    // Both paths see the same input; their results are summed unscaled, so
    // equal paths in phase add 6 dB and opposite polarities cancel.
    const auto channels = block.getNumChannels();
    const auto length = block.getNumSamples();
    const juce::dsp::AudioBlock<float> scratchBlock (scratch);
    const auto leftResult = scratchBlock.getSubsetChannelBlock (0, channels).getSubBlock (0, length);
    const auto rightResult = scratchBlock.getSubsetChannelBlock (2, channels).getSubBlock (0, length);

    leftResult.copyFrom (block);
    rightResult.copyFrom (block);
    runPath (leftPath, leftResult, leftPolarityFlipped.load());
    runPath (rightPath, rightResult, rightPolarityFlipped.load());
    leftResult.add (rightResult);
    block.copyFrom (leftResult);
}

void ImpulseResponseProcessor::runPath (IRPath& path, const juce::dsp::AudioBlock<float>& block, bool flipPolarity) noexcept
{
    auto inOut = block;
    path.process (juce::dsp::ProcessContextReplacing<float> (inOut));
    if (flipPolarity)
        inOut.negate();
}
