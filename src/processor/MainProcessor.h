#pragma once

#include <mutex>
#include <optional>

#include "CompareSlots.h"
#include "EditHistory.h"
#include "LevelMeter.h"
#include "LoadFade.h"
#include "MidiLearnMap.h"
#include "MainParameters.h"
#include "ProgramTable.h"
#include "TunerTap.h"
#include "UserModelElement.h"
#include "core/StageChain.h"
#include "dsp/SampleDelay.h"
#include "presets/PresetManager.h"
#include "core/FilterHelpers.h"
#include "core/ThreadChecks.h"
#include "stages/amp/GateStage.h"

// The audio engine: parameters, the seven-stage chain, level gains, meters,
// presets and the stored state. Identical in every deliverable.
class MainProcessor : public juce::AudioProcessor,
                      public Service::PresetManager::DataProvider,
                      public juce::ValueTree::Listener,
                      public Vantor::AudioLevelValueProvider,
                      public Vantor::FullState,
                      private juce::AudioProcessorParameter::Listener,
                      private juce::AsyncUpdater
{
public:
    enum StageIndex
    {
        inputTrimIndex,
        noiseGateIndex,
        pedalsIndex,
        ampIndex,
        eqIndex,
        cabinetIndex,
        outputTrimIndex
    };

    // Every stage runs on every block; a switched-off one is marked bypassed
    // and passes its input delayed by its own latency (core/StageContext.h).
    using SignalChain = Vantor::StageChain<TrimStage, GateStage, PedalsProcessor, AmpProcessor, EqProcessor,
                                           ImpulseResponseProcessor, TrimStage>;

    // Below this RMS (about -66 dBFS) a right input counts as unplugged.
    static constexpr float silentRightInputRms = 0.0005f;
    // An input sample beyond +36 dBFS is not audio: no converter delivers it
    // and a guitar take, even boosted by a plug-in before this one, stays far
    // below it. It is a corrupt sample (a driver's garbage, an infinity, NaN)
    // and becomes silence: clamped to the limit, one such sample was the
    // loudest possible click (+15 dBFS out of the chain), and NaN or an
    // infinity would poison filter and network state for good. Samples up to
    // the limit pass untouched.
    static constexpr float maxInputMagnitude = 64.0f;
    // The session's user pedal model (the Faux-tin's): its path and content
    // hash (UserModelElement).
    static constexpr const char* pedalModelTag = "PedalModel";
    // The rates the stages are prepared at; a host's rate outside them runs
    // the stages at the nearest end (see prepareToPlay).
    static constexpr double minimumSampleRateHz = 8000.0;
    static constexpr double maximumSampleRateHz = 768000.0;
    // The user amp model's path and content hash, in sessions and presets.
    static constexpr const char* ampModelTag = Service::PresetManager::ampModelTag;
    static constexpr const char* ampModelPathAttribute = Service::PresetManager::ampModelPathAttribute;
    static constexpr const char* ampModelHashAttribute = Service::PresetManager::ampModelHashAttribute;
    // A stored session also carries the file itself (ModelEmbedding's
    // text), for a machine without it; presets, undo steps and A/B slots do not.
    static constexpr const char* embeddedModelTag = "EmbeddedFile";
    static constexpr const char* embeddedModelBytesAttribute = "bytes";

    explicit MainProcessor (Service::PresetManager::FolderPolicy presetFolder = Service::PresetManager::FolderPolicy::createIfMissing);
    ~MainProcessor() override;

    // AudioProcessor
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    // Passes the input delayed by the reported latency, so switching the
    // processor off or on never moves the audio in time.
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void reset() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // DataProvider
    void collectExternalIRFiles (Service::PresetManager::FileMap& files) override;
    void adjustStoredState (juce::XmlElement& root) override;
    void restoreExternalIRFiles (const Service::PresetManager::FileMap& files) override;
    void storeAmpModel (juce::XmlElement& root) override { writeAmpModel (root); }
    void restoreAmpModel (juce::XmlElement& root) override { readAmpModel (root); }
    juce::String getRequestedAmpModel() override { return getAmp().getRequestedUserModel(); }
    void wholeStateChangeBegins() override { loadFade.beginChange(); }
    void wholeStateChangeEnds() override { loadFade.endChange(); }

    // FullState: the document getStateInformation stores, and putting one
    // back as setStateInformation does. Message thread (the edit history and
    // A/B compare).
    std::unique_ptr<juce::XmlElement> captureFullState() override;
    void restoreFullState (const juce::XmlElement& document) override;

    // The player's undo history and A/B slots; neither is stored with the state.
    Vantor::EditHistory& getEditHistory() noexcept { return *editHistory; }
    Vantor::CompareSlots& getCompareSlots() noexcept { return *compareSlots; }

    // The presets are the programs, in the preset menu's order. A program
    // chosen by the host, or by a MIDI program change in a block, plays from
    // the next block on (a program change inside a block from its own
    // sample): the audio thread applies it from the prepared table, without
    // a message loop. What it applied reaches the parameter state, the
    // editor, the host and the cabinet's external files through
    // publishAppliedProgram.
    //
    // Message thread: which program change selects which preset, and on
    // which channel; rebuilds the table.
    void setProgramChangeMap (const ProgramChangeMap& map);
    const ProgramChangeMap& getProgramChangeMap() const noexcept { return programChangeMap; }

    // The interface's level at 0 dBFS in dBu (InputLevelSetting; none: no
    // calibration), for the amp's and the Faux-tin's model files. A new
    // instance takes the user's settings file's; the renderer sets its own.
    // Not the audio thread; applies to models made ready after it.
    void setInterfaceInputLevel (std::optional<double> dbuAt0dBFS);
    // Message thread (the editor's timer), and before the state is stored:
    // tells the listeners of the parameters, the preset name and the
    // cabinet what the audio thread applied since the last call.
    void publishAppliedProgram();
    // Re-reads the preset list and prepares it again (a user preset was saved
    // or deleted). Message thread.
    void rebuildPrograms();

    // MIDI learn: a controller moves a parameter (or the tuner's mute) from
    // its sample in the block, as a program change does. The audio thread
    // sets the value only (setValue); publishMidiControlledValues tells the
    // listeners (the parameter state, the editor's controls, the host) later,
    // on the message thread (the editor's and the plug-in's timers) and
    // before the state is stored. The assignments are stored with the
    // session in a "MidiLearn" element, not in presets, the edit history or
    // A/B; new instances start with the user's default ones.
    MidiLearnMap& getMidiLearn() noexcept { return midiLearn; }
    // The learn target of a parameter; the tuner's mute is the one after the parameters.
    int getMidiLearnTarget (const juce::AudioProcessorParameter& parameter) const noexcept;
    int getTunerMuteMidiLearnTarget() const noexcept { return getParameters().size(); }
    static constexpr const char* tunerMuteTargetId = "tunerMute";
    void publishMidiControlledValues();
    // Message thread: the current assignments become the user's default.
    bool saveMidiLearnAsDefault() const;
    // A controller-moved value takes effect at the start of a section at
    // least this long (or the block's end), so a flood of controllers
    // splits a block into a bounded number of sections.
    static constexpr int minimumControlSectionSamples = 32;

    void markParametersChanged() noexcept;
    bool haveParametersChanged() const noexcept { return parametersChanged.load(); }

    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return valueTreeState; }
    const MainParameters& getMainParameters() const noexcept { return parameters; }
    Service::PresetManager& getPresetManager() noexcept { return *presetManager; }
    Vantor::NoiseGate<float>& getNoiseGate() noexcept { return signalChain.get<noiseGateIndex>().getGate(); }
    // Any thread: whether the noise gate was closing at the end of the last block.
    bool isGateClosed() const noexcept { return signalChain.get<noiseGateIndex>().getGate().isClosed(); }
    ImpulseResponseProcessor& getCabinet() noexcept { return signalChain.get<cabinetIndex>(); }
    PedalsProcessor& getPedals() noexcept { return signalChain.get<pedalsIndex>(); }
    AmpProcessor& getAmp() noexcept { return signalChain.get<ampIndex>(); }
    TunerTap& getTuner() noexcept { return tuner; }

private:
    // Message thread (state and preset loads).
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    // Whichever thread sets the value: the host's audio thread for automation,
    // the message thread for the editor. Only raises the change flag.
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    // A user amp or pedal model at another rate than the host's has its own
    // latency: once it is ready (on the worker), the host is told here, on
    // the message thread.
    void handleAsyncUpdate() override;
    void applyDocument (juce::XmlElement& document);
    void prepareProgramTable();
    // The audio thread: the preset a program change in the block selects (the
    // last one that selects anything wins) and the sample it comes at.
    struct ProgramChange
    {
        int preset = -1;
        int samplePosition = 0;
        // Its place among the block's events.
        int eventIndex = -1;
    };
    ProgramChange findProgramChange (const juce::MidiBuffer& midi, int numSamples) const noexcept;
    void takeProgramRequests() noexcept;
    void applyPreparedPreset (int presetIndex) noexcept;
    void processWithMidi (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, const ProgramChange& change) noexcept;
    // What a controller event asks of its learned target, if anything.
    MidiLearnMap::Action readController (const juce::uint8* data, int numBytes) noexcept;
    void applyMidiAction (const MidiLearnMap::Action& action) noexcept;
    std::vector<MidiLearnMap::Target> makeMidiLearnTargets();
    void processAudio (juce::AudioBuffer<float>& buffer) noexcept;
    void passBypassed (juce::AudioBuffer<float>& buffer) noexcept;
    void writeAmpModel (juce::XmlElement& root);
    void readAmpModel (juce::XmlElement& root);
    // Plays the model a document names (an empty path: the built-in one);
    // the same model again is not loaded again.
    void playAmpModel (const Service::PresetManager::AmpModelChoice& choice, const juce::String& embeddedCopy = {});
    // Adds the playing file's bytes to the "AmpModel" element of a session
    // about to be stored (any thread a host stores state on).
    void embedAmpModel (juce::XmlElement& root);
    void updateParameters() noexcept;
    void readParametersForBlock() noexcept;
    void processChunk (juce::AudioBuffer<float>& buffer, int numChannels) noexcept;
    void processChain (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;
    void prepareLatency (int numChannels);
    void writePedalModel (juce::XmlElement& root);
    void readPedalModel (juce::XmlElement& root);
    static void sanitiseInput (juce::AudioBuffer<float>& buffer, int numChannels) noexcept;
    // One input channel and more outputs: the input is copied to them.
    bool feedsEveryOutputFromOneInput() const noexcept;
    void feedOutputsWithoutInput (juce::AudioBuffer<float>& buffer, int numChannels) const noexcept;

    MainParameters parameters;
    juce::AudioProcessorValueTreeState valueTreeState;
    juce::dsp::Gain<float> inputLevelGain, outputLevelGain;
    std::unique_ptr<Service::PresetManager> presetManager;
    std::unique_ptr<Vantor::EditHistory> editHistory;
    std::unique_ptr<Vantor::CompareSlots> compareSlots;
    SignalChain signalChain;
    TunerTap tuner;
    std::atomic<bool> monoInput { false };
    std::atomic<bool> parametersChanged { true };
    // Whole-state changes dip the output instead of bursting.
    Vantor::LoadFade loadFade;
    // Hosts call processBlock from one thread at a time; debug builds check.
    Vantor::NotReenteredCheck processing;

    // The last embedded file's text, kept for the next save of the same model
    // (compressing a large file on every save would be slow).
    std::mutex embeddingLock;
    juce::String embeddedHash, embeddedText;

    // The neural stages delay the signal by their converters' latency. The
    // reported latency is the chain's whatever is switched on: a bypassed
    // stage delays its input by its own latency, and this delay stands in
    // for the whole chain when the processor is bypassed.
    SampleDelay processorBypassDelay;

    // The presets as programs: their names (message thread), the prepared
    // table (built off the audio thread) and what the audio thread uses.
    juce::StringArray programNames;
    ProgramChangeMap programChangeMap;
    ProgramTableHandover programTables;
    std::atomic<bool> programTableBuilt { false };
    const ProgramTable* audioProgramTable = nullptr;
    // The program the host chose, waiting for the audio thread; -1 for none.
    std::atomic<int> requestedProgram { -1 };
    std::atomic<int> currentProgram { 0 };
    // What the audio thread applied, and how often, for publishAppliedProgram.
    std::atomic<int> appliedPreset { -1 };
    std::atomic<juce::uint32> programsApplied { 0 };
    std::atomic<juce::uint32> programsPublished { 0 };

    MidiLearnMap midiLearn;
    // Which targets a controller moved since the last publish (the audio
    // thread sets, the message thread clears); sized at construction.
    std::unique_ptr<std::atomic<bool>[]> movedByMidi;
    std::atomic<bool> anyMovedByMidi { false };

    int preparedChannels = 0;
    int preparedBlockSize = 0;
    double preparedSampleRate = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainProcessor)
};
