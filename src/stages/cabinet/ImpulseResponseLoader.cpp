#include "ImpulseResponseLoader.h"
#include "IRCatalogue.h"

ImpulseResponseLoader::ImpulseResponseLoader()
    : reloadTask (*worker,
                  [this]
                  {
                      const auto requested = requestedReloads.load();
                      runReloadPass();
                      finishedReloads.store (requested);
                      reloadFinished.signal();
                  })
{
}

ImpulseResponseLoader::~ImpulseResponseLoader() = default;

bool ImpulseResponseLoader::setExternalPath (bool leftSide, const juce::String& fullPath)
{
    const std::lock_guard<std::mutex> lock (externalPathLock);
    auto& storedPath = leftSide ? leftExternalPath : rightExternalPath;
    if (storedPath == fullPath)
        return false;
    storedPath = fullPath;
    return true;
}

juce::String ImpulseResponseLoader::getExternalPath (bool leftSide) const
{
    const std::lock_guard<std::mutex> lock (externalPathLock);
    return leftSide ? leftExternalPath : rightExternalPath;
}

void ImpulseResponseLoader::request (int leftChoice, int rightChoice) noexcept
{
    // The choices travel with the request, so the worker reads what was
    // selected when the reload was asked for.
    leftChoiceToLoad.store (leftChoice);
    rightChoiceToLoad.store (rightChoice);
    requestedReloads.fetch_add (1);
    reloadTask.request();
}

bool ImpulseResponseLoader::waitForRequested (int timeoutMilliseconds)
{
    const auto start = juce::Time::getMillisecondCounter();
    while (finishedReloads.load() != requestedReloads.load())
    {
        const auto elapsed = (int) (juce::Time::getMillisecondCounter() - start);
        if (elapsed >= timeoutMilliseconds)
            return false;
        reloadFinished.wait (juce::jmin (timeoutMilliseconds - elapsed, 50));
    }
    return true;
}

void ImpulseResponseLoader::runReloadPass()
{
    juce::String leftExternal, rightExternal;
    {
        const std::lock_guard<std::mutex> lock (externalPathLock);
        leftExternal = leftExternalPath;
        rightExternal = rightExternalPath;
    }

    PendingImpulseResponse left, right;

    // A file that exists but cannot be opened ends the pass: later paths keep
    // what they have, though both are still reset.
    if (readPath (leftExternal, leftChoiceToLoad.load(), left) != ImpulseResponseReader::Outcome::notOpened)
        readPath (rightExternal, rightChoiceToLoad.load(), right);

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

ImpulseResponseReader::Outcome ImpulseResponseLoader::readPath (const juce::String& externalPath, int choice,
                                                                PendingImpulseResponse& destination)
{
    ImpulseResponseReader::ImpulseResponse response;
    auto outcome = ImpulseResponseReader::Outcome::unreadable;

    // A vanished file or a folder is ignored and the built-in choice plays.
    if (juce::File::isAbsolutePath (externalPath) && juce::File (externalPath).existsAsFile())
        outcome = reader.readFile (juce::File (externalPath), response);
    else if (choice != noImpulseResponse)
        outcome = reader.readEmbedded (IRCatalogue::getFileName (choice), response);

    if (outcome == ImpulseResponseReader::Outcome::loaded)
    {
        destination.buffer = std::move (response.buffer);
        destination.sampleRate = response.sampleRate;
        destination.pending = true;
    }

    return outcome;
}
