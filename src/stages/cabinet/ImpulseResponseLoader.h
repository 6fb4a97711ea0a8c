#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

#include "ExternalPathOffer.h"
#include "ImpulseResponseReader.h"
#include "PreparedResponse.h"
#include "core/BackgroundWorker.h"
#include "core/CountedTask.h"

// Reads the responses both cabinet paths asked for on the process's shared
// background worker and hands them to the audio thread.
//
// Threads: any thread (the audio thread included) files a request; the worker
// reads the files and leaves the results in the pending slots; the audio
// thread takes them out at the start of a block with a try-lock, so it never
// waits, reads a file or touches the heap. Destroying the loader cancels its
// queued reads and waits only for a read of its own that is under way.
//
// A side always keeps a cabinet: an external file that cannot be used (not a
// regular file, unreadable, silent, not numbers, absurdly loud, a rate out of
// range) is let go, and the side keeps the response it played, or plays its
// built-in choice when it never played one. A file that is missing keeps its
// place (it may come back) while the built-in choice plays. Each side records
// what it plays and what went wrong, for the editor.
class ImpulseResponseLoader
{
public:
    // Marks "no response named yet": nothing is read for such a path.
    static constexpr int noImpulseResponse = -1;

    // What a side plays after the latest reload, and why not what was asked.
    struct Status
    {
        juce::String externalPath;             // the external file that plays, or empty
        int builtInChoice = noImpulseResponse; // the built-in entry that plays when no file does
        // The latest trouble with this side's files ("The file "x.wav" could
        // not be used: it is empty"); empty once a file loads.
        juce::String problem;
        // Counts the problems met, so each one can be shown once: a file
        // refused twice counts twice, a missing file met on every reload once.
        juce::uint32 problemCount = 0;
        // A path set after this status was read waits for the worker: what
        // plays is about to change, so a panel keeps showing the newer choice.
        bool newerPathWaiting = false;

        bool playsSomething() const noexcept { return externalPath.isNotEmpty() || builtInChoice != noImpulseResponse; }
        bool operator== (const Status& other) const
        {
            return externalPath == other.externalPath && builtInChoice == other.builtInChoice
                   && problem == other.problem && problemCount == other.problemCount;
        }
        bool operator!= (const Status& other) const { return ! operator== (other); }
    };

    // Called on the worker after a reload that changed a side's status or
    // let a file go (with the side); it must not block.
    using StatusCallback = std::function<void (bool leftSide)>;

    explicit ImpulseResponseLoader (StatusCallback onStatusChanged = {});
    ~ImpulseResponseLoader();

    // Cancels a queued read and waits for one under way; nothing is read, and
    // the status callback is not called, after it. For an owner whose
    // callback must not run while the owner is being taken apart.
    void stop();

    // Any thread but the audio thread (it locks).
    Status getStatus (bool leftSide) const;

    // An external file wins over the menu on every reload until its path is
    // cleared (empty text). Returns whether the stored path changed. Any thread.
    bool setExternalPath (bool leftSide, const juce::String& fullPath);
    juce::String getExternalPath (bool leftSide) const;

    // Audio thread: a path for the side that the next reload stores before
    // it reads (as setExternalPath would), handed over without a lock. Returns
    // whether it was offered; the caller then requests the reload.
    bool offerExternalPath (bool leftSide, const juce::String& fullPath) noexcept
    {
        return (leftSide ? leftOffer : rightOffer).offer (fullPath);
    }

    // Asks for both paths to be read again, the built-in ones by these
    // choices (catalogue indices, or noImpulseResponse). Any thread, no lock,
    // no allocation.
    void request (int leftChoice, int rightChoice) noexcept;

    // Whether something requested has not been read yet. Any thread, no lock.
    bool isReading() const noexcept { return reloads.isBusy(); }

    // Waits until everything requested so far has been read. Returns false
    // if that took longer than the timeout.
    bool waitForRequested (int timeoutMilliseconds);

    // The rate and channel count responses are made ready for (the cabinet's
    // prepared ones). Set before the reload that should use them. Any thread.
    void setProcessing (double sampleRate, int channels) noexcept;

    // What a finished reload leaves for the paths: a response made ready to
    // play for either side. install (bool leftSide, std::unique_ptr<PreparedResponse>& slot)
    // takes the response out and may leave one it let go in the slot, which
    // the worker frees later.
    // Audio thread: skips (until the next block) while the worker publishes.
    template <typename Install>
    void tryTakeOver (Install&& install) noexcept
    {
        const juce::SpinLock::ScopedTryLockType lock (pendingLock);
        if (lock.isLocked())
            takeOverLocked (install);
    }

    // The same for a thread that drives the audio itself and may wait.
    template <typename Install>
    void takeOver (Install&& install) noexcept
    {
        const juce::SpinLock::ScopedLockType lock (pendingLock);
        takeOverLocked (install);
    }

private:
    struct PendingImpulseResponse
    {
        std::unique_ptr<PreparedResponse> response;
        bool pending = false;
    };

    template <typename Install>
    void takeOverLocked (Install& install) noexcept
    {
        for (auto* slot : { &pendingLeft, &pendingRight })
        {
            if (! slot->pending)
                continue;
            install (slot == &pendingLeft, slot->response);
            slot->pending = false;
        }
    }

    void runReloadPass();
    // Reads what one side is to play; returns whether its status changed.
    bool readSide (bool leftSide, const juce::String& externalPath, juce::uint32 pathChange, int choice,
                   PendingImpulseResponse& destination);
    bool readBuiltIn (int choice, PendingImpulseResponse& destination, Status& status);
    void makeReady (ImpulseResponseReader::ImpulseResponse& response, PendingImpulseResponse& destination) const;
    void letGoOf (bool leftSide, const juce::String& unusablePath, const juce::String& playingPath);

    // The choices the latest request asked for.
    std::atomic<int> leftChoiceToLoad { noImpulseResponse }, rightChoiceToLoad { noImpulseResponse };

    ExternalPathOffer leftOffer, rightOffer;

    mutable std::mutex externalPathLock;
    juce::String leftExternalPath, rightExternalPath;
    // Counts the changes of each stored path; guarded by externalPathLock.
    juce::uint32 leftPathChanges = 0, rightPathChanges = 0;
    // Written by the worker, read by anyone; guarded by externalPathLock.
    Status leftStatus, rightStatus;
    // The path change each status answers; guarded by externalPathLock.
    juce::uint32 leftStatusAnswers = 0, rightStatusAnswers = 0;

    const StatusCallback statusChanged;

    // Written by the worker, emptied by the audio thread; the audio thread
    // only ever try-locks, so it never waits for the worker.
    juce::SpinLock pendingLock;
    PendingImpulseResponse pendingLeft, pendingRight;

    std::atomic<double> processingRate { 44100.0 };
    std::atomic<int> processingChannels { 2 };

    ImpulseResponseReader reader;

    // Last: cancelled, and a read of its own waited for, before anything the
    // read uses goes away.
    juce::SharedResourcePointer<Vantor::BackgroundWorker> worker;
    Vantor::CountedTask reloads { *worker, [this] { runReloadPass(); } };

    JUCE_DECLARE_NON_COPYABLE (ImpulseResponseLoader)
};
