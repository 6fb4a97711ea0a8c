#include "ImpulseResponseLoader.h"
#include "IRCatalogue.h"

ImpulseResponseLoader::ImpulseResponseLoader (StatusCallback onStatusChanged)
    : statusChanged (std::move (onStatusChanged))
{
}

ImpulseResponseLoader::~ImpulseResponseLoader() = default;

void ImpulseResponseLoader::stop() { reloads.stop(); }

bool ImpulseResponseLoader::setExternalPath (bool leftSide, const juce::String& fullPath)
{
    const std::lock_guard<std::mutex> lock (externalPathLock);
    auto& storedPath = leftSide ? leftExternalPath : rightExternalPath;
    if (storedPath == fullPath)
        return false;
    storedPath = fullPath;
    ++(leftSide ? leftPathChanges : rightPathChanges);
    return true;
}

juce::String ImpulseResponseLoader::getExternalPath (bool leftSide) const
{
    const std::lock_guard<std::mutex> lock (externalPathLock);
    return leftSide ? leftExternalPath : rightExternalPath;
}

ImpulseResponseLoader::Status ImpulseResponseLoader::getStatus (bool leftSide) const
{
    const std::lock_guard<std::mutex> lock (externalPathLock);
    auto status = leftSide ? leftStatus : rightStatus;
    status.newerPathWaiting = (leftSide ? leftStatusAnswers != leftPathChanges : rightStatusAnswers != rightPathChanges);
    return status;
}

void ImpulseResponseLoader::setProcessing (double sampleRate, int channels) noexcept
{
    processingRate.store (sampleRate);
    processingChannels.store (channels);
}

void ImpulseResponseLoader::makeReady (ImpulseResponseReader::ImpulseResponse& response,
                                       PendingImpulseResponse& destination) const
{
    // The slow part of a change of cabinet (conversion, transforms) happens
    // here on the worker, never on the audio thread.
    destination.response = PreparedResponse::make (response.buffer, response.sampleRate, processingRate.load(),
                                                   processingChannels.load());
    destination.pending = true;
}

void ImpulseResponseLoader::request (int leftChoice, int rightChoice) noexcept
{
    // The choices travel with the request, so the worker reads what was
    // selected when the reload was asked for.
    leftChoiceToLoad.store (leftChoice);
    rightChoiceToLoad.store (rightChoice);
    reloads.request();
}

bool ImpulseResponseLoader::waitForRequested (int timeoutMilliseconds)
{
    return reloads.waitForRequested (timeoutMilliseconds);
}

void ImpulseResponseLoader::runReloadPass()
{
    for (const auto leftSide : { true, false })
        if (auto offered = (leftSide ? leftOffer : rightOffer).take())
            setExternalPath (leftSide, *offered);

    juce::String leftExternal, rightExternal;
    juce::uint32 leftChange = 0, rightChange = 0;
    {
        const std::lock_guard<std::mutex> lock (externalPathLock);
        leftExternal = leftExternalPath;
        rightExternal = rightExternalPath;
        leftChange = leftPathChanges;
        rightChange = rightPathChanges;
    }

    // The sides are read on their own: a file one side cannot use changes
    // nothing for the other.
    PendingImpulseResponse left, right;
    const auto leftChanged = readSide (true, leftExternal, leftChange, leftChoiceToLoad.load(), left);
    const auto rightChanged = readSide (false, rightExternal, rightChange, rightChoiceToLoad.load(), right);

    {
        const juce::SpinLock::ScopedLockType lock (pendingLock);
        if (left.pending)
            std::swap (pendingLeft, left);
        if (right.pending)
            std::swap (pendingRight, right);
    }
    // Responses the audio thread never took, or let go of, are freed here,
    // off its thread.

    if (statusChanged != nullptr)
    {
        if (leftChanged)
            statusChanged (true);
        if (rightChanged)
            statusChanged (false);
    }
}

namespace
{
juce::String nameForPath (const juce::String& path)
{
    return path.fromLastOccurrenceOf ("\\", false, false).fromLastOccurrenceOf ("/", false, false);
}

juce::String fileProblem (const juce::String& path, const juce::String& reason)
{
    return "The file \"" + nameForPath (path) + "\" could not be used: " + reason;
}

void recordProblem (ImpulseResponseLoader::Status& status, const juce::String& problem, bool isNewEvenIfSame)
{
    if (isNewEvenIfSame || problem != status.problem)
        ++status.problemCount;
    status.problem = problem;
}
} // namespace

bool ImpulseResponseLoader::readSide (bool leftSide, const juce::String& externalPath, juce::uint32 pathChange,
                                      int choice, PendingImpulseResponse& destination)
{
    const auto before = getStatus (leftSide);
    auto after = before;
    auto letGo = false;

    const auto file = juce::File::isAbsolutePath (externalPath) ? juce::File (externalPath) : juce::File();

    if (file != juce::File() && file.existsAsFile())
    {
        ImpulseResponseReader::ImpulseResponse response;
        const auto result = reader.readFile (file, response);

        if (result.isLoaded())
        {
            makeReady (response, destination);
            after.externalPath = externalPath;
            after.builtInChoice = noImpulseResponse;
            after.problem = {};
        }
        else
        {
            // The file is let go and the side keeps a cabinet: the file it
            // played, else its built-in choice, else what it played before.
            recordProblem (after, fileProblem (externalPath, result.reason), true);
            letGo = true;

            if (before.externalPath.isEmpty())
            {
                const auto keepsBuiltIn = before.playsSomething()
                                          && (! IRCatalogue::isBuiltIn (choice) || choice == before.builtInChoice);
                if (! keepsBuiltIn)
                    readBuiltIn (choice, destination, after);
            }
        }
    }
    else
    {
        // A vanished file, a folder or a path from another platform keeps its
        // place (the file may come back) while the built-in choice plays.
        if (externalPath.isNotEmpty())
            recordProblem (after, fileProblem (externalPath, file.isDirectory() ? "it is a folder" : "it could not be found"),
                           false);
        readBuiltIn (choice, destination, after);
    }

    if (letGo)
        letGoOf (leftSide, externalPath, after.externalPath);

    auto answersNewerPath = false;
    {
        const std::lock_guard<std::mutex> lock (externalPathLock);
        (leftSide ? leftStatus : rightStatus) = after;
        auto& answered = leftSide ? leftStatusAnswers : rightStatusAnswers;
        answersNewerPath = answered != pathChange;
        answered = pathChange;
    }
    // A panel that kept the newer choice while it waited hears of it too.
    return after != before || answersNewerPath;
}

bool ImpulseResponseLoader::readBuiltIn (int choice, PendingImpulseResponse& destination, Status& status)
{
    if (choice == noImpulseResponse)
        return false;

    ImpulseResponseReader::ImpulseResponse response;
    const auto result = reader.readEmbedded (IRCatalogue::getFileName (choice), response);
    if (! result.isLoaded())
    {
        recordProblem (status, "The built-in response could not be read: " + result.reason, false);
        return false;
    }

    makeReady (response, destination);
    status.externalPath = {};
    status.builtInChoice = IRCatalogue::builtInPlayedFor (choice);
    return true;
}

void ImpulseResponseLoader::letGoOf (bool leftSide, const juce::String& unusablePath, const juce::String& playingPath)
{
    // Unless a newer path was set meanwhile, the stored path becomes the one
    // that plays, so a saved session names what was heard.
    const std::lock_guard<std::mutex> lock (externalPathLock);
    auto& storedPath = leftSide ? leftExternalPath : rightExternalPath;
    if (storedPath == unusablePath)
        storedPath = playingPath;
}
