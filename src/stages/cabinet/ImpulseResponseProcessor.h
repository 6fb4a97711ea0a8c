#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "ImpulseResponseReader.h"
#include "CabinetParameters.h"
#include "core/FilterHelpers.h"
#include "core/StageContext.h"

// The cabinet: two independent paths ("left" and "right" name the paths, not
// channels), each convolving every channel with its own impulse response and
// applying its own level; with both on, their results are summed.
//
// Threads: files and resources are read by a loader thread this stage owns.
// The audio thread only asks for reloads (an atomic counter) and, at the
// start of each block, takes finished responses out of the pending slots with
// a try-lock, so it never waits, reads a file or touches the heap.
class ImpulseResponseProcessor : private juce::AsyncUpdater
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void leftExternalIRChanged (ImpulseResponseProcessor& source, juce::String path) = 0;
        virtual void rightExternalIRChanged (ImpulseResponseProcessor& source, juce::String path) = 0;
    };

    static constexpr int numBuiltInIRs = 19;
    static constexpr int numChoices = 21;
    static constexpr int defaultChoice = 1; // "AmpocalypseNow"
    static constexpr float minimumLevelDb = -40.0f;
    static constexpr float maximumLevelDb = 20.0f;
    // The rate at which a response plays at exactly the level its knob says.
    static constexpr double levelReferenceSampleRate = 48000.0;

    // Longer blocks are convolved in sections of this length.
    static constexpr int convolutionSectionSamples = 256;

    // How long prepare (and the main processor's prepare) waits for the files.
    static constexpr int loadTimeoutMilliseconds = 5000;

    // The choice texts of both index parameters, their source files, and the
    // three groups the cabinet page shows them in.
    static juce::StringArray getBuiltInIRDisplayNames();
    static juce::StringArray getBuiltInIRFileNames();
    static juce::StringArray getRookeryIRDisplayNames();  // entries 0-14
    static juce::StringArray getTessalyIRDisplayNames();  // entries 15-18
    static juce::StringArray getExternalIRDisplayNames(); // entries 19-20
    static juce::String getFileNameForDisplayName (const juce::String& displayName);

    ImpulseResponseProcessor();
    ~ImpulseResponseProcessor();

    static void addParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout, IRParameters& parameters);
    void update (const IRParameters& parameters, const Vantor::StageContext& context) noexcept;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;
    int getLatencySamples() const noexcept { return 0; }

    // An external file wins over the menu on every reload until its path is
    // cleared (empty text). Setting the stored path again changes nothing.
    void setLeftExternalIR (const juce::String& fullPath);
    void setRightExternalIR (const juce::String& fullPath);
    void setLeftExternalIR (const juce::File& file) { setLeftExternalIR (file.getFullPathName()); }
    void setRightExternalIR (const juce::File& file) { setRightExternalIR (file.getFullPathName()); }
    juce::String getLeftExternalIR() const;
    juce::String getRightExternalIR() const;
    juce::String getLeftExternalIRPath() const { return getLeftExternalIR(); }
    juce::String getRightExternalIRPath() const { return getRightExternalIR(); }

    // Re-reads both responses, resets both paths and installs the new ones.
    // Safe on any thread: it only files a request for the loader.
    void reloadImpulseResponses() noexcept;

    // Waits until the loader has read everything requested so far, then
    // installs it so the very next block plays it from its first sample.
    // Only for threads that also drive process() (offline rendering, tests,
    // prepare): it must never run while another thread is inside process().
    // Returns false if the loader did not finish in time.
    bool waitUntilIdle (int timeoutMilliseconds = loadTimeoutMilliseconds);

    // Tells the listeners which external file a side now uses. On the message
    // thread the listeners are called at once; from any other thread (a host
    // restoring state) the call is posted to the message thread.
    void announceExternalIR (bool leftSide);

    // Message thread only: listeners are added, removed and called there.
    juce::ListenerList<Listener> listeners;

private:
    using IRPath = juce::dsp::ProcessorChain<juce::dsp::Convolution, juce::dsp::Gain<float>>;
    enum PathElement { convolutionIndex, gainIndex };

    // Marks "no response named yet": nothing is read for such a path.
    static constexpr int noImpulseResponse = -1;

    struct PendingImpulseResponse
    {
        juce::AudioBuffer<float> buffer;
        double sampleRate = 0.0;
        bool pending = false;
    };

    class Loader;

    void handleAsyncUpdate() override;
    void callListeners (bool leftSide);
    std::atomic<bool> leftAnnouncementPending { false }, rightAnnouncementPending { false };

    static void selectBuiltIn (const juce::AudioParameterChoice& choice, std::atomic<int>& fileIndex, bool& reloadNeeded) noexcept;
    void setExternalIR (juce::String& storedPath, const juce::String& fullPath);
    void runReloadPass();
    ImpulseResponseReader::Outcome readPath (const juce::String& externalPath, int fileIndex,
                                             PendingImpulseResponse& destination);
    void takeOverFinishedReloads() noexcept;
    // Applies a queued reset and the queued responses; pendingLock is held.
    void applyPending() noexcept;
    void handOver (PendingImpulseResponse& slot, IRPath& path, std::atomic<bool>& handedOver) noexcept;
    void installPendingNow();
    void processSection (const juce::dsp::AudioBlock<float>& block) noexcept;
    static void runPath (IRPath& path, const juce::dsp::AudioBlock<float>& block, bool flipPolarity) noexcept;

    static constexpr auto trim = juce::dsp::Convolution::Trim::yes;
    static constexpr auto normalise = juce::dsp::Convolution::Normalise::yes;

    std::atomic<bool> leftPolarityFlipped { false }, rightPolarityFlipped { false };
    std::atomic<bool> leftEnabled { true }, rightEnabled { true };

    // The built-in file chosen for each path, as an index into the file-name
    // list (external menu entries included), and the choice the latest
    // reload request asked the loader to read.
    std::atomic<int> leftFileIndex { noImpulseResponse }, rightFileIndex { noImpulseResponse };
    std::atomic<int> leftFileToLoad { noImpulseResponse }, rightFileToLoad { noImpulseResponse };

    mutable std::mutex externalPathLock;
    juce::String leftExternalIR, rightExternalIR;

    // Written by the loader, emptied by the audio thread; the audio thread
    // only ever try-locks, so it never waits for the loader.
    juce::SpinLock pendingLock;
    PendingImpulseResponse pendingLeft, pendingRight;
    bool pendingReset = false;

    std::atomic<juce::uint32> requestedReloads { 0 }, finishedReloads { 0 };
    juce::WaitableEvent reloadFinished;
    std::atomic<bool> leftHandedOver { false }, rightHandedOver { false };

    IRPath leftPath, rightPath;
    juce::AudioBuffer<float> scratch;
    juce::dsp::ProcessSpec pathSpec { 44100.0, 0, 0 };
    bool prepared = false;

    // The convolution normalises each response's energy at the host rate,
    // which makes the same response louder by 3 dB per doubling of the rate;
    // this factor takes that back out.
    float rateCompensation = 1.0f;
    float leftLevel = 1.0f, rightLevel = 1.0f;
    void applyLevels() noexcept;

    ImpulseResponseReader reader;
    std::unique_ptr<Loader> loader;

    JUCE_DECLARE_NON_COPYABLE (ImpulseResponseProcessor)
};
