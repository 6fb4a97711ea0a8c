#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/BackgroundWorker.h"
#include "core/CountedTask.h"
#include "dsp/neural/user/ModelEngine.h"

// Reads the model file a stage (the amp, the Faux-tin) is asked to play on the
// process's shared background worker, checks it, builds it ready to play for
// the prepared rate, block size and channels, and hands it to the audio
// thread, which takes it with a try-lock (never waiting) and hands back the
// one it let go, which the worker frees. Nothing the audio thread does here allocates or frees.
//
// A file that cannot be used changes nothing in the sound: the model playing
// goes on, and the status keeps a one-line reason. A restored session's file
// that is missing or has another content (its hash) plays the built-in model
// instead, and the status says why.
class UserModelLoader
{
public:
    // What plays and what went wrong. Any thread but the audio thread.
    struct Status
    {
        juce::String path;          // the user model file that plays, empty for the built-in model
        juce::String hash;          // its content hash
        juce::String name, gear, author, architecture;
        double sampleRateHz = 0.0;
        bool takesKnob = false;
        // The delay the model plays at, prepared for the current rate (0 for
        // the built-in model, whose delay its stage knows itself).
        int latencySamples = 0;
        juce::String problem;       // the latest file that could not be used, and why
        juce::uint32 problemCount = 0;
        // The latest problem was a session's or preset's file, and the
        // built-in model plays instead of it.
        bool problemFellBack = false;
        // The file was missing or changed, and the copy a session carried plays.
        bool playsEmbeddedCopy = false;
        bool playsBuiltIn() const noexcept { return path.isEmpty(); }
    };

    // What the audio thread takes over: a model ready to play, or the word to
    // go back to the built-in one.
    struct Handover
    {
        std::unique_ptr<Vantor::UserModels::ModelEngine> engine;
        bool builtIn = false;
        juce::uint32 generation = 0;
    };

    // What sets one stage's model files apart from another's.
    struct Role
    {
        // What plays when a session's file is gone: "the built-in <name> plays".
        const char* builtInName = "model";
        // The loudness the stage's built-in model plays at, in the terms of a
        // model file's "loudness" (the level in dB of the model's output for
        // a guitar DI). A file's output is scaled by builtInLoudnessDb -
        // loudness, so a capture plays about as loud as the built-in model.
        double builtInLoudnessDb = 0.0;
        // The stage's knob at its default: a capture without a knob input
        // hears its input at unity there (ModelEngine).
        float knobAtUnity = 0.5f;
    };

    explicit UserModelLoader (const Role& stageRole);
    ~UserModelLoader();

    // Called on the worker after a model (or the built-in one) was made
    // ready to play; it must not block. Set before the first request.
    void setReadyCallback (std::function<void()> callback) { ready = std::move (callback); }

    // Cancels a queued pass and waits for one under way; nothing is read and
    // the callback is not called after it.
    void stop() { passes.stop(); }

    // A content hash of a model file's bytes (64-bit FNV-1a as 16 hex digits).
    static juce::String hashOf (const void* data, size_t size);

    // Asks for a file to play (empty: the built-in model). Restoring (a
    // session or preset), a file that is missing, cannot be used or differs
    // from the expected hash (when one is given) plays the built-in model,
    // or the session's embedded copy of the file (ModelEmbedding's text)
    // when it has that hash; it is decoded on the worker. Any thread but the
    // audio thread.
    void request (const juce::String& path, const juce::String& expectedHash = {}, bool restoring = false,
                  const juce::String& embeddedCopy = {});
    // The last file asked for and the hash it was asked with.
    juce::String getRequestedPath() const;

    Status getStatus() const;
    // The bytes of the user model file that plays (nullptr: the built-in
    // model), for a session to embed.
    std::shared_ptr<const juce::MemoryBlock> getPlayingContent() const;

    // Input-level calibration: the dBu at the interface input that reads
    // 0 dBFS here. A model file that says at what level it was captured
    // (input_level_dbu, the dBu that read 0 dBFS then) hears its input
    // scaled by inputGainFor. Without either level the input plays at
    // unity. Applies to models made ready after it (the next file, the next
    // prepare). Any thread but the audio thread.
    void setInterfaceInputLevel (std::optional<double> dbuAt0dBFS);

    // The plausible levels (an interface's, a file's); anything else is taken
    // as none.
    static constexpr double minimumInterfaceLevelDbu = -20.0;
    static constexpr double maximumInterfaceLevelDbu = 40.0;
    static std::optional<double> checkedInterfaceLevel (std::optional<double> dbuAt0dBFS) noexcept;

    // A guitar at V dBu reads V - interface dBFS here and read V - file dBFS
    // when the capture was made, so the model hears its input raised by
    // interface - file dB. Example: the interface reads 0 dBFS at +12 dBu,
    // the capture was made at +6 dBu; a guitar peaking at -6 dBu reads
    // -18 dBFS here but read -12 dBFS into the recorded gear, so the gain is
    // +6 dB (12 - 6). Unity when either level is missing or implausible.
    static float inputGainFor (std::optional<double> interfaceDbu, std::optional<double> fileDbu) noexcept;

    // Waits until the worker has served every request so far.
    bool waitForRequested (int timeoutMilliseconds);

    // The configuration models are made ready for, and the latency they are
    // held to. Not the audio thread. A new generation: a model made for
    // the previous one is never played.
    void setProcessing (double sampleRate, int maximumBlockSize, int channels, int minimumLatencySamples);
    juce::uint32 getGeneration() const noexcept { return generation.load(); }

    // The model that plays now made again for the configuration just set
    // (nullptr: the built-in one plays). For prepare: it allocates.
    std::unique_ptr<Vantor::UserModels::ModelEngine> makeCurrentNow();

    // Audio thread: hands a waiting model to install (Handover&) and takes a
    // let-go one into the worker's care; returns false (try next block) while
    // the worker publishes.
    template <typename Install>
    bool tryTakeOver (Install&& install) noexcept
    {
        const juce::SpinLock::ScopedTryLockType lock (pendingLock);
        if (! lock.isLocked())
            return false;
        if (pending.has_value())
        {
            install (*pending);
            pending.reset();
        }
        return true;
    }

    // Audio thread: gives a model back to be freed on the worker. False
    // while the worker publishes or its tray is full: keep it, try again.
    bool tryRetire (std::unique_ptr<Vantor::UserModels::ModelEngine>& engine) noexcept;

    // Waits for the worker, then anything pending is taken out (for prepare).
    void discardPending();

private:
    void runPass();
    void publish (Handover handover);
    void fail (const juce::String& path, const juce::String& reason, bool fallBackToBuiltIn);
    float outputGainFor (const Vantor::UserModels::ModelInfo& info) const noexcept;
    std::unique_ptr<Vantor::UserModels::ModelEngine> makeEngine (const Vantor::UserModels::UserModel& model) const;

    const Role role;
    mutable std::mutex lock; // request, status, prototype and processing
    juce::String requestedPath, requestedHash, requestedEmbeddedCopy;
    bool requestRestores = false;
    juce::uint32 requests = 0, served = 0;
    Status status;
    std::unique_ptr<Vantor::UserModels::UserModel> prototype;
    std::shared_ptr<const juce::MemoryBlock> playingContent;
    double processingRate = 44100.0;
    int processingBlock = 512, processingChannels = 2, processingLatency = 0;
    std::optional<double> interfaceLevelDbu;
    std::atomic<juce::uint32> generation { 0 };

    std::function<void()> ready;

    juce::SpinLock pendingLock;
    std::optional<Handover> pending;
    std::array<std::unique_ptr<Vantor::UserModels::ModelEngine>, 4> retired;

    // Last: cancelled, and a pass of its own waited for, before anything
    // the pass uses goes away.
    juce::SharedResourcePointer<Vantor::BackgroundWorker> worker;
    Vantor::CountedTask passes { *worker, [this] { runPass(); } };

    JUCE_DECLARE_NON_COPYABLE (UserModelLoader)
};
