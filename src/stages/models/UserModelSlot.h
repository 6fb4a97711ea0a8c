#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>

#include "UserModelLoader.h"
#include "dsp/neural/NeuralModelProcessor.h"

// A stage's model (the amp's, the Faux-tin's): the built-in network (the
// default, played exactly as on its own) or a model file the player chose,
// loaded on the shared worker (UserModelLoader) and swapped in on the audio
// thread with a short crossfade. The stage's latency is the built-in model's
// at the prepared rate; a user model that answers sooner is held back to it,
// so switching between such models never moves the audio in time. A model
// whose converters lag more (another rate than the host's, where the
// built-in model needs none) raises the latency to its own: getLatencySamples
// says so as soon as the model is ready, and the processor tells the host.
// A bypassed context reaches whichever model plays: it passes its converted
// input at that same delay. Not for the audio thread: it reads the loader's
// status.
class UserModelSlot
{
public:
    explicit UserModelSlot (const UserModelLoader::Role& role) : loader (role) {}

    // At the host rate: 10 ms at 48 kHz.
    static constexpr double crossfadeSeconds = 0.01;

    void prepare (const juce::dsp::ProcessSpec& spec);
    // After the built-in model is loaded (its latency is known then): makes
    // the chosen user model ready for the prepared configuration.
    void prepareUserModel();
    void reset() noexcept {}
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;
    int getLatencySamples() const;

    void setConditioning (float knob) noexcept
    {
        builtIn.setConditioning (knob);
        conditioning.store (knob);
    }

    NeuralModelProcessor& getBuiltIn() noexcept { return builtIn; }
    UserModelLoader& getLoader() noexcept { return loader; }
    const UserModelLoader& getLoader() const noexcept { return loader; }

    // For a thread that drives process itself (prepare, the renderer,
    // tests): waits for the worker and plays its result from the next block,
    // without a crossfade.
    bool waitUntilIdle (int timeoutMilliseconds = 5000);

    // Whether a user model plays (for checks; the audio thread writes it).
    bool playsUserModel() const noexcept { return current != nullptr; }

private:
    void takeOver (bool fade) noexcept;
    void runSource (Vantor::UserModels::ModelEngine* engine, const juce::dsp::AudioBlock<float>& block,
                    bool bypassed) noexcept;

    NeuralModelProcessor builtIn;
    UserModelLoader loader;
    std::atomic<float> conditioning { 0.0f };

    // What plays (nullptr: the built-in model), what fades out, and one let
    // go waiting for room in the worker's tray.
    std::unique_ptr<Vantor::UserModels::ModelEngine> current, previous, leaving;
    bool fadingFromBuiltIn = false;
    bool fading = false;
    int fadePosition = 0, fadeLength = 1;
    juce::AudioBuffer<float> scratch;
    int preparedChannels = 0;
    int preparedBlock = 0;
    double preparedRate = 44100.0;
};
