#include "MainProcessor.h"
#include "InputLevelSetting.h"
#include "stages/models/ModelEmbedding.h"
#include "core/BlockSections.h"
#include "core/ParameterHelpers.h"
#include "state/StateDocument.h"

MainProcessor::MainProcessor (Service::PresetManager::FolderPolicy presetFolder)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("In", juce::AudioChannelSet::mono(), true)
                                .withOutput ("Out", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, Vantor::State::stateType, createParameterLayout (parameters)),
      midiLearn (makeMidiLearnTargets())
{
    movedByMidi = std::make_unique<std::atomic<bool>[]> (midiLearn.getTargets().size());
    for (size_t i = 0; i < midiLearn.getTargets().size(); ++i)
        movedByMidi[i].store (false);
    // A new instance starts with the user's default assignments; a session's
    // stored state replaces them.
    midiLearn.readFrom (MidiLearnMap::getDefaultFile());
    valueTreeState.state.addListener (this);
    // The tree learns of host automation only on a message-thread timer; the
    // parameters themselves tell at once.
    for (auto* parameter : getParameters())
        parameter->addListener (this);
    valueTreeState.state.setProperty (Vantor::State::presetNameProperty, "", nullptr);
    valueTreeState.state.setProperty (Vantor::State::versionProperty, Vantor::State::stateVersion, nullptr);

    presetManager = std::make_unique<Service::PresetManager> (valueTreeState, *this,
                                                              Service::PresetManager::getDefaultPresetsDirectory(), presetFolder);

    presetManager->onPresetListChanged = [this] { rebuildPrograms(); };
    programNames = presetManager->getAllPresets();
    programChangeMap = ProgramChangeMap::read (ProgramChangeMap::getDefaultFile());

    editHistory = std::make_unique<Vantor::EditHistory> (*this, *this);
    compareSlots = std::make_unique<Vantor::CompareSlots> (*editHistory);

    for (auto* gain : { &inputLevelGain, &outputLevelGain })
        gain->setRampDurationSeconds (Vantor::Filters::gainRampSeconds);

    getAmp().getModelSlot().getLoader().setReadyCallback ([this] { triggerAsyncUpdate(); });
    getPedals().getTS808().getModelSlot().getLoader().setReadyCallback ([this] { triggerAsyncUpdate(); });
    setInterfaceInputLevel (InputLevelSetting::read (ProgramChangeMap::getDefaultFile()));
}

MainProcessor::~MainProcessor()
{
    getAmp().getModelSlot().getLoader().stop();
    getPedals().getTS808().getModelSlot().getLoader().stop();
    cancelPendingUpdate();
    for (auto* parameter : getParameters())
        parameter->removeListener (this);
    valueTreeState.state.removeListener (this);
}

const juce::String MainProcessor::getName() const { return "Vantor"; }

void MainProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const auto numChannels = juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels());
    if (numChannels == 0)
        return;

    // Some hosts prepare with 0 or a bogus rate; give the stages something sane.
    // The stages size their buffers and converters from the rate (the
    // converters around the 48 kHz networks by 48 kHz over it), so a tiny
    // positive rate asked for gigabytes: rates outside the supported range
    // run the stages at its nearest end, which keeps the audio finite and the
    // memory bounded (it sounds as if at that rate).
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        sampleRate = sampleRate > 0.0 ? maximumSampleRateHz : 44100.0;
    sampleRate = juce::jlimit (minimumSampleRateHz, maximumSampleRateHz, sampleRate);
    preparedSampleRate = sampleRate;

    preparedChannels = numChannels;
    preparedBlockSize = juce::jmax (1, maximumExpectedSamplesPerBlock);

    prepareMeters (sampleRate);
    if (! programTableBuilt.load())
        prepareProgramTable();

    const juce::dsp::ProcessSpec processSpec { sampleRate, (juce::uint32) preparedBlockSize, (juce::uint32) numChannels };
    inputLevelGain.prepare (processSpec);
    signalChain.prepare (processSpec);
    outputLevelGain.prepare (processSpec);
    tuner.prepare (sampleRate);
    loadFade.prepare (sampleRate);
    prepareLatency (numChannels);

    reset();

    // The cabinet reads its responses on the shared background worker;
    // waiting for them here means the first block already plays the chosen
    // cabinet.
    getCabinet().waitUntilIdle();
}

void MainProcessor::prepareLatency (int numChannels)
{
    const auto chainLatency = signalChain.getLatencySamples();
    processorBypassDelay.prepare (numChannels, chainLatency);
    setLatencySamples (chainLatency);
}

void MainProcessor::handleAsyncUpdate()
{
    // Hosts hear of it (a VST3 host restarts the component and prepares it
    // again, which sizes the bypass delays for the new latency); until then
    // the audio plays at the model's own delay.
    const auto latency = signalChain.getLatencySamples();
    if (preparedChannels > 0 && latency != getLatencySamples())
        setLatencySamples (latency);
}

void MainProcessor::releaseResources() {}

void MainProcessor::reset()
{
    inputLevelGain.reset();
    signalChain.reset();
    outputLevelGain.reset();
    processorBypassDelay.reset();
    tuner.reset();
    loadFade.reset();

    updateParameters();
    parametersChanged.exchange (true);
}

void MainProcessor::updateParameters() noexcept
{
    using Vantor::Params::isOn;
    // The rate the stages were prepared at, not the host's (see prepareToPlay).
    const Vantor::StageContext stageContext { preparedSampleRate };

    monoInput.exchange (! isOn (parameters.isInStereo));

    // Every stage is updated, switched on or not, so it resumes with the
    // current settings; its switch only marks it bypassed.
    signalChain.get<inputTrimIndex>().update (*parameters.inputGain, stageContext);

    // The gate belongs to the amp and is switched with it.
    signalChain.setBypassed<noiseGateIndex> (! isOn (parameters.amp.ampEnabled));
    signalChain.get<noiseGateIndex>().update (parameters.amp, stageContext);

    signalChain.setBypassed<pedalsIndex> (! isOn (parameters.pedals.pedalsEnabled));
    signalChain.get<pedalsIndex>().update (parameters.pedals, stageContext);

    signalChain.setBypassed<ampIndex> (! isOn (parameters.amp.ampEnabled));
    signalChain.get<ampIndex>().update (parameters.amp, stageContext);

    signalChain.setBypassed<eqIndex> (! isOn (parameters.eq.enabledEq));
    signalChain.get<eqIndex>().update (parameters.eq, stageContext);

    signalChain.setBypassed<cabinetIndex> (! isOn (parameters.impulseResponse.irProcessingEnabled));
    signalChain.get<cabinetIndex>().update (parameters.impulseResponse, stageContext);
    // A mono guitar on a stereo output: "Stereo" puts one cabinet in each
    // ear, and a mono response is convolved once for both.
    signalChain.get<cabinetIndex>().setPathsSpread (feedsEveryOutputFromOneInput() && isOn (parameters.isInStereo));
    signalChain.get<cabinetIndex>().setChannelsIdentical (feedsEveryOutputFromOneInput());

    signalChain.get<outputTrimIndex>().update (*parameters.outputGain, stageContext);

    inputLevelGain.setGainDecibels (parameters.inputGainUi->get());
    outputLevelGain.setGainDecibels (parameters.outputGainUi->get());
}

void MainProcessor::readParametersForBlock() noexcept
{
    // Flags are cleared before the values are read, so a change that lands
    // meanwhile is picked up by the next block. While the output fades out
    // before a whole-state change, the flag waits: the fade plays the old settings.
    switch (loadFade.startBlock())
    {
        case Vantor::LoadFade::Action::keepSettings:
            return;
        case Vantor::LoadFade::Action::applySettings:
            if (parametersChanged.exchange (false))
                updateParameters();
            return;
        case Vantor::LoadFade::Action::applyAndSettle:
            parametersChanged.exchange (false);
            updateParameters();
            // The output is silent: the new levels hold from the first sample
            // heard rather than ramp from the old ones.
            inputLevelGain.reset();
            signalChain.skipRamps();
            outputLevelGain.reset();
            return;
    }
}

void MainProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const Vantor::NotReenteredCheck::Scope oneAudioThread (processing);
    juce::ScopedNoDenormals noDenormals;

    takeProgramRequests();
    const auto change = findProgramChange (midi, buffer.getNumSamples());
    if (change.preset < 0 && ! midiLearn.isActive())
    {
        processAudio (buffer);
        return;
    }
    processWithMidi (buffer, midi, change);
}

void MainProcessor::processWithMidi (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                                     const ProgramChange& change) noexcept
{
    // The samples before a program change or a controller play the sound
    // they were played with; the new values play from the event on. A
    // controller closer than a short section to the last cut takes effect
    // at that cut, so ten thousand of them cut a block only a few times.
    const auto numSamples = buffer.getNumSamples();
    int played = 0;
    bool playedAny = false;
    const auto playUpTo = [&] (int end)
    {
        if (end <= played)
            return;
        juce::AudioBuffer<float> section (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), played, end - played);
        processAudio (section);
        played = end;
        playedAny = true;
    };

    int eventIndex = 0;
    for (const auto event : midi)
    {
        if (eventIndex++ == change.eventIndex)
        {
            playUpTo (change.samplePosition);
            applyPreparedPreset (change.preset);
            continue;
        }
        const auto action = readController (event.data, event.numBytes);
        if (action.kind == MidiLearnMap::Action::Kind::none)
            continue;
        const auto at = juce::jlimit (0, numSamples, event.samplePosition);
        if (at - played >= minimumControlSectionSamples)
            playUpTo (at);
        applyMidiAction (action);
    }

    // A change on the block's last edge plays from the next block; an empty
    // block is still processed once, as without a change.
    if (played < numSamples || ! playedAny)
    {
        juce::AudioBuffer<float> rest (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), played, numSamples - played);
        processAudio (rest);
    }
}

MidiLearnMap::Action MainProcessor::readController (const juce::uint8* data, int numBytes) noexcept
{
    // From the raw bytes, as the program changes: only a complete controller
    // message counts; a SysEx, a lone status byte or a data byte of 128 or
    // more (a status where a value belongs) is passed by.
    if (data == nullptr || numBytes < 3 || (data[0] & 0xf0) != 0xb0 || data[1] >= 0x80 || data[2] >= 0x80)
        return {};
    return midiLearn.handleController ((data[0] & 0x0f) + 1, data[1], data[2]);
}

void MainProcessor::applyMidiAction (const MidiLearnMap::Action& action) noexcept
{
    const auto target = action.target;
    if (target == getTunerMuteMidiLearnTarget())
    {
        tuner.setMuted (action.kind == MidiLearnMap::Action::Kind::flip ? ! tuner.isMuted() : action.normalised >= 0.5f);
        return;
    }
    const auto& all = getParameters();
    if (! juce::isPositiveAndBelow (target, all.size()))
        return;

    // setValue only, as a program change: the listeners hear of it in
    // publishMidiControlledValues, off the audio thread.
    auto* parameter = all.getUnchecked (target);
    const auto current = parameter->getValue();
    const auto value = action.kind == MidiLearnMap::Action::Kind::flip ? (current >= 0.5f ? 0.0f : 1.0f) : action.normalised;
    if (value == current)
        return;
    parameter->setValue (value);
    movedByMidi[(size_t) target].store (true);
    anyMovedByMidi.store (true);
    parametersChanged.store (true);
}

void MainProcessor::publishMidiControlledValues()
{
    if (! anyMovedByMidi.exchange (false))
        return;
    const auto& all = getParameters();
    for (int i = 0; i < all.size(); ++i)
        if (movedByMidi[(size_t) i].exchange (false))
            all.getUnchecked (i)->sendValueChangedMessageToListeners (all.getUnchecked (i)->getValue());
}

int MainProcessor::getMidiLearnTarget (const juce::AudioProcessorParameter& parameter) const noexcept
{
    const auto index = parameter.getParameterIndex();
    return juce::isPositiveAndBelow (index, getParameters().size()) && getParameters().getUnchecked (index) == &parameter ? index : -1;
}

std::vector<MidiLearnMap::Target> MainProcessor::makeMidiLearnTargets()
{
    // Every parameter, by its id, then the tuner's mute, which is not one.
    std::vector<MidiLearnMap::Target> targets;
    for (auto* parameter : getParameters())
    {
        const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        targets.push_back ({ withId != nullptr ? withId->paramID : juce::String (parameter->getParameterIndex()),
                             dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr });
    }
    targets.push_back ({ tunerMuteTargetId, true });
    return targets;
}

bool MainProcessor::saveMidiLearnAsDefault() const
{
    return midiLearn.writeTo (MidiLearnMap::getDefaultFile());
}

void MainProcessor::processAudio (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto totalInputs = getTotalNumInputChannels();
    const auto totalOutputs = getTotalNumOutputChannels();
    if (totalInputs == 0 && totalOutputs == 0)
        return;

    if (! Vantor::Params::isOn (parameters.pluginEnabled))
    {
        passBypassed (buffer);
        return;
    }

    // Never process more channels than the stages were prepared for.
    const auto numChannels = juce::jmin (buffer.getNumChannels(), preparedChannels);
    if (numChannels == 0)
        return;

    readParametersForBlock();

    feedOutputsWithoutInput (buffer, numChannels);

    if (buffer.getNumSamples() > 0)
        processorBypassDelay.record ({ buffer.getArrayOfWritePointers(), (size_t) numChannels, (size_t) buffer.getNumSamples() });

    // Hosts may hand over more samples than announced; the stages size their
    // buffers from the announced maximum, so long blocks run in sections.
    const auto numSamples = buffer.getNumSamples();
    if (numSamples <= preparedBlockSize)
    {
        processChunk (buffer, numChannels);
        return;
    }

    Vantor::forEachSection (numSamples, preparedBlockSize, [this, &buffer, numChannels] (int start, int length)
    {
        juce::AudioBuffer<float> section (buffer.getArrayOfWritePointers(), numChannels, start, length);
        processChunk (section, numChannels);
    });
}

void MainProcessor::processChunk (juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    const auto numSamples = buffer.getNumSamples();

    advanceMeters (numSamples);

    sanitiseInput (buffer, numChannels);

    // A copied mono input is no right input: its meter stays where it is.
    bool rightInputFilled = feedsEveryOutputFromOneInput();
    if (getTotalNumInputChannels() == 2 && monoInput.load() && numChannels > 1)
    {
        if (rmsLevel (buffer, 1, numSamples) <= silentRightInputRms)
        {
            rightInputFilled = true;
            if (numSamples > 0)
                buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);
        }
    }

    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) numChannels, (size_t) numSamples);
    const juce::dsp::ProcessContextReplacing<float> context (block);

    // An empty block has nothing to process (the DSP blocks refuse it); the
    // meters still read it as silence.
    const auto hasAudio = numSamples > 0;
    if (hasAudio)
        inputLevelGain.process (context);

    inputLeft.push (toDecibels (rmsLevel (buffer, 0, numSamples)));
    if (numChannels > 1 && ! rightInputFilled)
        inputRight.push (toDecibels (rmsLevel (buffer, 1, numSamples)));
    inputPeak.push (toDecibels (peakLevel (buffer, 0, numSamples)));
    countClip (inputClips, buffer, numSamples);

    if (hasAudio)
    {
        getCabinet().setUnheard (loadFade.isSilent());
        processChain (context);
        outputLevelGain.process (context);
        loadFade.process (context.getOutputBlock(), getCabinet().isReadingResponses());
        tuner.applyMute (context.getOutputBlock());
    }

    outputLeft.push (toDecibels (rmsLevel (buffer, 0, numSamples)));
    if (numChannels > 1)
        outputRight.push (toDecibels (rmsLevel (buffer, 1, numSamples)));
    outputPeak.push (toDecibels (peakLevel (buffer, 0, numSamples)));
    countClip (outputClips, buffer, numSamples);
}

void MainProcessor::processChain (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    signalChain.process (context, [this, &context] (auto stage)
    {
        // The tuner hears the trimmed input before the gate can close on a fading note.
        if constexpr (decltype (stage)::value == (size_t) inputTrimIndex)
            tuner.capture (context.getOutputBlock().getChannelPointer (0), (int) context.getOutputBlock().getNumSamples());
    });
}

void MainProcessor::sanitiseInput (juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto sample = samples[i];
            if (! (std::abs (sample) <= maxInputMagnitude))
                samples[i] = 0.0f;
        }
    }
}

bool MainProcessor::feedsEveryOutputFromOneInput() const noexcept
{
    return getTotalNumInputChannels() == 1 && preparedChannels > 1;
}

void MainProcessor::feedOutputsWithoutInput (juce::AudioBuffer<float>& buffer, int numChannels) const noexcept
{
    // Output channels without an input carry whatever the host left there.
    // A mono input (a guitar) plays on every output, so both ears hear it,
    // and the chain runs on identical channels, which the stages that can
    // tell compute once. Any other input leaves them silent.
    const auto numSamples = buffer.getNumSamples();
    const auto inputs = getTotalNumInputChannels();
    for (int channel = inputs; channel < numChannels; ++channel)
    {
        if (inputs == 1 && numSamples > 0)
            buffer.copyFrom (channel, 0, buffer, 0, 0, numSamples);
        else
            buffer.clear (channel, 0, numSamples);
    }
}

void MainProcessor::processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) {}

void MainProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // A foot controller still selects presets and moves its controls while
    // the host bypasses.
    takeProgramRequests();
    const auto change = findProgramChange (midi, buffer.getNumSamples());
    int eventIndex = 0;
    for (const auto event : midi)
    {
        if (eventIndex++ == change.eventIndex)
            applyPreparedPreset (change.preset);
        else if (midiLearn.isActive())
            if (const auto action = readController (event.data, event.numBytes); action.kind != MidiLearnMap::Action::Kind::none)
                applyMidiAction (action);
    }
    passBypassed (buffer);
}

void MainProcessor::passBypassed (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    feedOutputsWithoutInput (buffer, juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels()));

    const auto numChannels = juce::jmin (buffer.getNumChannels(), preparedChannels);
    if (numChannels > 0 && numSamples > 0)
        processorBypassDelay.process ({ buffer.getArrayOfWritePointers(), (size_t) numChannels, (size_t) numSamples });
}

bool MainProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& mainInput = layouts.getMainInputChannelSet();
    const auto& mainOutput = layouts.getMainOutputChannelSet();

    if (mainInput.isDisabled() || mainOutput.isDisabled())
        return false;

    return mainOutput == juce::AudioChannelSet::mono() || mainOutput == juce::AudioChannelSet::stereo();
}

double MainProcessor::getTailLengthSeconds() const { return 0.0; }
bool MainProcessor::acceptsMidi() const { return true; }
bool MainProcessor::producesMidi() const { return false; }
bool MainProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* MainProcessor::createEditor() { return nullptr; }
bool MainProcessor::hasEditor() const { return false; }

// Hosts expect at least one program.
int MainProcessor::getNumPrograms() { return juce::jmax (1, programNames.size()); }
int MainProcessor::getCurrentProgram() { return currentProgram.load(); }

void MainProcessor::setCurrentProgram (int index)
{
    // Any thread (the VST3 wrapper calls it where the host sets its program
    // parameter): the audio thread applies it at the start of its next block.
    if (! juce::isPositiveAndBelow (index, programNames.size()))
        return;
    currentProgram.store (index);
    requestedProgram.store (index);
}

const juce::String MainProcessor::getProgramName (int index)
{
    return juce::isPositiveAndBelow (index, programNames.size()) ? programNames[index] : juce::String();
}

void MainProcessor::changeProgramName (int, const juce::String&) {}

void MainProcessor::setInterfaceInputLevel (std::optional<double> dbuAt0dBFS)
{
    getAmp().getModelSlot().getLoader().setInterfaceInputLevel (dbuAt0dBFS);
    getPedals().getTS808().getModelSlot().getLoader().setInterfaceInputLevel (dbuAt0dBFS);
}

void MainProcessor::setProgramChangeMap (const ProgramChangeMap& map)
{
    programChangeMap = map;
    prepareProgramTable();
}

void MainProcessor::rebuildPrograms()
{
    programNames = presetManager->getAllPresets();
    prepareProgramTable();
}

void MainProcessor::prepareProgramTable()
{
    auto table = std::make_unique<ProgramTable>();
    table->presets = presetManager->preparePresets (programNames);
    table->presetForProgram = programChangeMap.resolve (programNames);
    table->channel = programChangeMap.channel;
    programTables.publish (std::move (table));
    programTableBuilt.store (true);
}

void MainProcessor::takeProgramRequests() noexcept
{
    audioProgramTable = programTables.take();
    const auto requested = requestedProgram.exchange (-1);
    if (requested >= 0)
        applyPreparedPreset (requested);
}

MainProcessor::ProgramChange MainProcessor::findProgramChange (const juce::MidiBuffer& midi, int numSamples) const noexcept
{
    ProgramChange change;
    if (audioProgramTable == nullptr)
        return change;

    // Read from the raw bytes: a message object would copy a long SysEx to
    // the heap. Anything that is not a complete program change is passed by.
    int eventIndex = -1;
    for (const auto event : midi)
    {
        ++eventIndex;
        if (event.numBytes < 2 || event.data == nullptr)
            continue;
        const auto status = (int) event.data[0];
        const auto program = (int) event.data[1];
        if ((status & 0xf0) != 0xc0 || program >= ProgramChangeMap::numPrograms)
            continue;
        if (! audioProgramTable->listensTo ((status & 0x0f) + 1))
            continue;
        const auto preset = audioProgramTable->presetForProgram[(size_t) program];
        if (preset < 0)
            continue;
        change.preset = preset;
        change.samplePosition = juce::jlimit (0, numSamples, event.samplePosition);
        change.eventIndex = eventIndex;
    }
    return change;
}

void MainProcessor::applyPreparedPreset (int presetIndex) noexcept
{
    if (audioProgramTable == nullptr || ! juce::isPositiveAndBelow (presetIndex, (int) audioProgramTable->presets.size()))
        return;
    const auto& preset = audioProgramTable->presets[(size_t) presetIndex];
    if (! preset.valid)
        return;

    // setValue stores the value and calls no listener: the ones that lock or
    // post messages (the editor's attachments, the host's notification) hear
    // of it in publishAppliedProgram, off the audio thread.
    // The files first, so the parameters that select them meet them (as a
    // load does). The worker stores the paths; the cabinet's listeners hear
    // of them in publishAppliedProgram.
    for (const auto& [key, path] : preset.externalFiles)
        if (juce::File::isAbsolutePath (path))
            getCabinet().offerExternalIR (key == Service::PresetManager::leftIRKey, path);

    // A parameter that already reads as the preset's value is left alone,
    // as a load leaves it: setting it again could move it by a rounding.
    const auto& all = getParameters();
    for (const auto& entry : preset.values)
    {
        if (! juce::isPositiveAndBelow (entry.parameterIndex, all.size()))
            continue;
        auto* parameter = static_cast<juce::RangedAudioParameter*> (all.getUnchecked (entry.parameterIndex));
        if (parameter->convertFrom0to1 (parameter->getValue()) != entry.value)
            parameter->setValue (entry.normalised);
    }

    currentProgram.store (presetIndex);
    appliedPreset.store (presetIndex);
    programsApplied.fetch_add (1);
    parametersChanged.store (true);
}

void MainProcessor::publishAppliedProgram()
{
    const auto applied = programsApplied.load();
    if (programsPublished.exchange (applied) == applied)
        return;

    const auto index = appliedPreset.load();
    if (! juce::isPositiveAndBelow (index, programNames.size()))
        return;

    // The parameters already hold the preset's values; their listeners (the
    // parameter state, the editor, the host) now hear of every one of them.
    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());

    const auto prepared = presetManager->preparePresets ({ programNames[index] });
    if (! prepared.empty() && ! prepared.front().externalFiles.empty())
        restoreExternalIRFiles (prepared.front().externalFiles);
    // A model file is read on the worker: the preset's model plays once it
    // is ready, a little after its parameters.
    if (! prepared.empty() && prepared.front().valid)
        playAmpModel (prepared.front().ampModel);
    presetManager->currentPreset = programNames[index];
}

std::unique_ptr<juce::XmlElement> MainProcessor::captureFullState()
{
    publishAppliedProgram();
    publishMidiControlledValues();
    auto xml = valueTreeState.copyState().createXml();
    if (xml != nullptr)
    {
        presetManager->writeCustomIRs (*xml);
        writeAmpModel (*xml);
        writePedalModel (*xml);
    }
    return xml;
}

void MainProcessor::restoreFullState (const juce::XmlElement& document)
{
    const Vantor::LoadFade::ScopedChange change (loadFade);
    auto copy = document;

    // A whole state without an external file on a side had none there, and
    // an external file wins over the cabinet menu: the one in use now goes.
    const auto* customIRs = Vantor::State::findChild (copy, Service::PresetManager::customIRsTag);
    auto& cabinet = getCabinet();
    for (const auto leftSide : { true, false })
    {
        const auto* key = leftSide ? Service::PresetManager::leftIRKey : Service::PresetManager::rightIRKey;
        const auto inUse = leftSide ? cabinet.getLeftExternalIR() : cabinet.getRightExternalIR();
        if (inUse.isEmpty() || (customIRs != nullptr && customIRs->getStringAttribute (key).isNotEmpty()))
            continue;

        if (leftSide)
            cabinet.setLeftExternalIR (juce::String());
        else
            cabinet.setRightExternalIR (juce::String());
        cabinet.announceExternalIR (leftSide);
    }

    applyDocument (copy);
    markParametersChanged();
}

void MainProcessor::writeAmpModel (juce::XmlElement& root)
{
    Vantor::UserModelElement::write (root, ampModelTag, getAmp().getModelSlot().getLoader());
}

void MainProcessor::readAmpModel (juce::XmlElement& root)
{
    // A document without the element is a session of the built-in model.
    const auto choice = Service::PresetManager::findAmpModel (root);
    juce::String embeddedCopy;
    if (auto* model = Vantor::State::findChild (root, ampModelTag))
    {
        if (const auto* embedded = model->getChildByName (embeddedModelTag))
            embeddedCopy = embedded->getAllSubText();
        root.removeChildElement (model, true);
    }
    playAmpModel (choice, embeddedCopy);
}

void MainProcessor::embedAmpModel (juce::XmlElement& root)
{
    auto* model = root.getChildByName (ampModelTag);
    if (model == nullptr)
        return;
    const auto hash = model->getStringAttribute (ampModelHashAttribute);
    const auto content = getAmp().getModelSlot().getLoader().getPlayingContent();
    if (content == nullptr || (juce::int64) content->getSize() > ModelEmbedding::maximumEmbeddedFileBytes
        || UserModelLoader::hashOf (content->getData(), content->getSize()) != hash)
        return;

    juce::String text;
    {
        const std::lock_guard<std::mutex> guard (embeddingLock);
        if (embeddedHash != hash)
        {
            embeddedText = ModelEmbedding::encode (*content);
            embeddedHash = hash;
        }
        text = embeddedText;
    }
    auto* embedded = model->createNewChildElement (embeddedModelTag);
    embedded->setAttribute (embeddedModelBytesAttribute, (int) content->getSize());
    embedded->addTextElement (text);
}

void MainProcessor::playAmpModel (const Service::PresetManager::AmpModelChoice& choice, const juce::String& embeddedCopy)
{
    auto& amp = getAmp();
    // The same model again (an undo, an A/B switch, the same preset) is not loaded again.
    const auto status = amp.getUserModelStatus();
    if (choice.path == amp.getRequestedUserModel() && (choice.path.isEmpty() || status.hash == choice.hash))
        return;
    if (juce::File::isAbsolutePath (choice.path))
        amp.restoreUserModel (choice.path, choice.hash, embeddedCopy);
    else
        amp.loadUserModel ({});
}

void MainProcessor::applyDocument (juce::XmlElement& document)
{
    const Vantor::LoadFade::ScopedChange change (loadFade);
    readAmpModel (document);
    readPedalModel (document);
    // External files first, so the parameters that select them meet them.
    presetManager->readCustomIRs (document);
    Vantor::State::replaceParameterState (document, valueTreeState);
}

void MainProcessor::writePedalModel (juce::XmlElement& root)
{
    Vantor::UserModelElement::write (root, pedalModelTag, getPedals().getTS808().getModelSlot().getLoader());
}

void MainProcessor::readPedalModel (juce::XmlElement& root)
{
    Vantor::UserModelElement::read (root, pedalModelTag, getPedals().getTS808().getModelSlot().getLoader());
}

void MainProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto xml = captureFullState();
    if (xml == nullptr)
        return;
    embedAmpModel (*xml);
    // The session's MIDI assignments; older builds keep an element they do
    // not know in the tree and ignore it. Not part of the full state: undo
    // and A/B leave them alone.
    if (! midiLearn.getAssignments().empty())
        xml->addChildElement (midiLearn.toXml().release());
    copyXmlToBinary (*xml, destData);
}

void MainProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Anything that is not a well-formed state block leaves the current state
    // untouched: a damaged project must not reset the player's sound.
    auto xml = Vantor::State::decodeBlock (data, sizeInBytes);
    if (xml == nullptr)
        return;

    // A session stored without assignments (or by an older build) has none.
    auto* learned = Vantor::State::findChild (*xml, MidiLearnMap::elementTag);
    midiLearn.replaceFromXml (learned);
    if (learned != nullptr)
        xml->removeChildElement (learned, true);
    applyDocument (*xml);
}

void MainProcessor::collectExternalIRFiles (Service::PresetManager::FileMap& files)
{
    const auto addIfPresent = [&files] (const char* key, const juce::String& path)
    {
        if (! juce::File::isAbsolutePath (path))
            return;

        const juce::File file (path);
        if (file.existsAsFile())
            files[key] = file.getFullPathName();
    };

    auto& cabinet = getCabinet();
    addIfPresent (Service::PresetManager::leftIRKey, cabinet.getLeftExternalIRPath());
    addIfPresent (Service::PresetManager::rightIRKey, cabinet.getRightExternalIRPath());
}

void MainProcessor::adjustStoredState (juce::XmlElement& root)
{
    Vantor::State::mapLegacyExternalIRChoices (root, IRCatalogue::numChoices);
}

void MainProcessor::restoreExternalIRFiles (const Service::PresetManager::FileMap& files)
{
    auto& cabinet = getCabinet();
    for (const auto& [key, path] : files)
    {
        // Stored documents come from outside; only absolute paths name a file.
        if (! juce::File::isAbsolutePath (path))
            continue;

        if (key == Service::PresetManager::leftIRKey)
        {
            cabinet.setLeftExternalIR (path);
            cabinet.announceExternalIR (true);
        }
        else if (key == Service::PresetManager::rightIRKey)
        {
            cabinet.setRightExternalIR (path);
            cabinet.announceExternalIR (false);
        }
    }
}

void MainProcessor::parameterValueChanged (int, float)
{
    parametersChanged.store (true);
}

void MainProcessor::markParametersChanged() noexcept
{
    parametersChanged.exchange (true);
}

void MainProcessor::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    parametersChanged.exchange (true);
}
