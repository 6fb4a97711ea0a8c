#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>

#include "CabinetParameters.h"
#include "IRCatalogue.h"
#include "ImpulseResponseLoader.h"
#include "ConvolutionPath.h"
#include "core/FilterHelpers.h"
#include "core/StageContext.h"

// The cabinet: two independent paths ("left" and "right" name the paths),
// each convolving every channel with its own impulse response and applying
// its own level; with both on, their results are summed on every channel,
// unless the paths are spread (setPathsSpread): then the left path plays on
// channel 0 and the right path on channel 1.
//
// Threads: the responses are read on the process's shared background worker
// (ImpulseResponseLoader). The audio thread only files reload requests and,
// at the start of each block, takes finished responses over without waiting.
// Listeners are added, removed and called on the message thread only.
class ImpulseResponseProcessor : private juce::AsyncUpdater
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // Called on the message thread.
        virtual void leftExternalIRChanged (ImpulseResponseProcessor& source, juce::String path) = 0;
        virtual void rightExternalIRChanged (ImpulseResponseProcessor& source, juce::String path) = 0;
        // A reload changed what a side plays, or could not use its file (the
        // status says which and why). Called on the message thread.
        virtual void impulseResponseStatusChanged (ImpulseResponseProcessor& source, bool leftSide)
        {
            juce::ignoreUnused (source, leftSide);
        }
    };

    using Status = ImpulseResponseLoader::Status;

    static constexpr float minimumLevelDb = -40.0f;
    static constexpr float maximumLevelDb = 20.0f;
    // The rate at which a response plays at exactly the level its knob says.
    static constexpr double levelReferenceSampleRate = 48000.0;

    // Longer blocks are convolved in sections of this length.
    static constexpr int convolutionSectionSamples = 256;

    // How long prepare (and the main processor's prepare) waits for the files.
    static constexpr int loadTimeoutMilliseconds = 5000;

    ImpulseResponseProcessor();
    ~ImpulseResponseProcessor() override;

    static void addParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout, IRParameters& parameters);
    void update (const IRParameters& parameters, const Vantor::StageContext& context) noexcept;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    // The levels and the spread jump to their targets (after a whole-state
    // change, unheard).
    void skipRamps() noexcept;
    // While the output is silent (after a whole-state change) a new response
    // plays at once instead of fading in over the old one, and whether one
    // asked for is still being read. Audio thread.
    void setUnheard (bool shouldBeUnheard) noexcept { unheard = shouldBeUnheard; }
    bool isReadingResponses() const noexcept { return loader.isReading(); }
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;
    int getLatencySamples() const noexcept { return 0; }

    // Spread puts each path in its own ear when both are on: a mono guitar
    // on a stereo output hears the left response on the left and the right
    // one on the right. Not spread, both ears hear the sum. Only a stereo
    // block can be spread. The change fades over the gain ramp, so a switch
    // while playing never clicks. Same threads as update.
    void setPathsSpread (bool shouldSpread) noexcept;

    // The caller's word that both channels of every block carry the same
    // audio (a mono input copied to a stereo output). A path whose response
    // is mono then convolves channel 0 only and copies it: the same result
    // for half the work. Same threads as update.
    void setChannelsIdentical (bool identical) noexcept;
    // Whether the last section convolved every path it ran on one channel
    // for two. For checks; the audio thread writes it.
    bool lastConvolvedOneChannelForTwo() const noexcept { return convolvedOnce; }

    // An external file wins over the menu on every reload until its path is
    // cleared (empty text). Setting the stored path again changes nothing.
    // Any thread.
    void setLeftExternalIR (const juce::String& fullPath);
    void setRightExternalIR (const juce::String& fullPath);
    void setLeftExternalIR (const juce::File& file) { setLeftExternalIR (file.getFullPathName()); }
    void setRightExternalIR (const juce::File& file) { setRightExternalIR (file.getFullPathName()); }
    juce::String getLeftExternalIR() const;
    juce::String getRightExternalIR() const;
    juce::String getLeftExternalIRPath() const { return getLeftExternalIR(); }
    juce::String getRightExternalIRPath() const { return getRightExternalIR(); }

    // What a side plays after the latest reload and what went wrong with its
    // file, if anything. Any thread but the audio thread.
    Status getStatus (bool leftSide) const { return loader.getStatus (leftSide); }

    // Re-reads both responses, resets both paths and installs the new ones.
    // Safe on any thread: it only files a request for the worker.
    void reloadImpulseResponses() noexcept;

    // The audio thread's setLeftExternalIR / setRightExternalIR: the path goes
    // to the worker without a lock and is stored there before the reload it
    // requests reads. The listeners are not told (announceExternalIR, later,
    // off the audio thread).
    void offerExternalIR (bool leftSide, const juce::String& fullPath) noexcept
    {
        if (loader.offerExternalPath (leftSide, fullPath))
            reloadImpulseResponses();
    }

    // Waits until the worker has read everything requested so far, then
    // installs it so the very next block plays it from its first sample.
    // Only for threads that also drive process() (offline rendering, tests,
    // prepare): it must never run while another thread is inside process().
    // Returns false if the worker did not finish in time.
    bool waitUntilIdle (int timeoutMilliseconds = loadTimeoutMilliseconds);

    // Tells the listeners which external file a side now uses. Any thread:
    // on the message thread the listeners are called at once; from any other
    // thread (a host restoring state) the call is posted to the message thread.
    void announceExternalIR (bool leftSide);

    // Message thread only.
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

private:
    using IRPath = ConvolutionPath;

    static constexpr int noImpulseResponse = ImpulseResponseLoader::noImpulseResponse;

    void handleAsyncUpdate() override;
    void callListeners (bool leftSide);
    std::atomic<bool> leftAnnouncementPending { false }, rightAnnouncementPending { false };
    std::atomic<bool> leftStatusPending { false }, rightStatusPending { false };
    void postStatusChange (bool leftSide);
    juce::ListenerList<Listener> listeners;

    static void selectBuiltIn (const juce::AudioParameterChoice& choice, std::atomic<int>& fileIndex, bool& reloadNeeded) noexcept;
    void setExternalIR (bool leftSide, const juce::String& fullPath);
    void takeOverFinishedReloads() noexcept;
    // Plays a new response on a path (fading in, or at once); returns the one let go.
    std::unique_ptr<PreparedResponse> install (bool leftSide, std::unique_ptr<PreparedResponse> response, bool fade) noexcept;
    void resetPaths() noexcept;
    void installPendingNow();
    void processSection (const juce::dsp::AudioBlock<float>& block) noexcept;
    static void runPath (IRPath& path, const juce::dsp::AudioBlock<float>& block, bool flipPolarity) noexcept;
    // Runs a path on the block, on channel 0 only when the channels are the
    // same and its response is mono; returns whether it did.
    bool runPathOnce (bool leftSide, const juce::dsp::AudioBlock<float>& block) noexcept;
    void mixPaths (const juce::dsp::AudioBlock<float>& leftResult, const juce::dsp::AudioBlock<float>& rightResult,
                   const juce::dsp::AudioBlock<float>& output) noexcept;

    std::atomic<bool> leftPolarityFlipped { false }, rightPolarityFlipped { false };
    std::atomic<bool> leftEnabled { true }, rightEnabled { true };

    // The choice of each path, as a catalogue index (external entries
    // included); a reload request carries these to the loader.
    std::atomic<int> leftFileIndex { noImpulseResponse }, rightFileIndex { noImpulseResponse };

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

    bool channelsIdentical = false;
    bool convolvedOnce = false;
    bool unheard = false;
    // Whether each path's latest response has two channels (which differ).
    std::atomic<bool> leftResponseStereo { false }, rightResponseStereo { false };

    // How much of the other path each channel hears with both paths on:
    // 1 sums them (every channel hears both), 0 spreads them.
    juce::SmoothedValue<float> otherPathShare { 1.0f };

    ImpulseResponseLoader loader { [this] (bool leftSide) { postStatusChange (leftSide); } };

    JUCE_DECLARE_NON_COPYABLE (ImpulseResponseProcessor)
};
