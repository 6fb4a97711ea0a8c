#include "MainProcessor.h"
#include "core/BlockSections.h"
#include "core/ParameterHelpers.h"
#include "state/StateDocument.h"

MainProcessor::MainProcessor (Service::PresetManager::FolderPolicy presetFolder)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("In", juce::AudioChannelSet::mono(), true)
                                .withOutput ("Out", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, Vantor::State::stateType, createParameterLayout (parameters))
{
    valueTreeState.state.addListener (this);
    // The tree learns of host automation only on a message-thread timer; the
    // parameters themselves tell at once.
    for (auto* parameter : getParameters())
        parameter->addListener (this);
    valueTreeState.state.setProperty (Vantor::State::presetNameProperty, "", nullptr);
    valueTreeState.state.setProperty (Vantor::State::versionProperty, Vantor::State::stateVersion, nullptr);

    presetManager = std::make_unique<Service::PresetManager> (valueTreeState, *this,
                                                              Service::PresetManager::getDefaultPresetsDirectory(), presetFolder);

    editHistory = std::make_unique<Vantor::EditHistory> (*this, *this);
    compareSlots = std::make_unique<Vantor::CompareSlots> (*editHistory);

    for (auto* gain : { &inputLevelGain, &outputLevelGain })
        gain->setRampDurationSeconds (Vantor::Filters::gainRampSeconds);
}

MainProcessor::~MainProcessor()
{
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

    const auto totalInputs = getTotalNumInputChannels();
    const auto totalOutputs = getTotalNumOutputChannels();
    if (totalInputs == 0 && totalOutputs == 0)
        return;

    if (! Vantor::Params::isOn (parameters.pluginEnabled))
    {
        processBlockBypassed (buffer, midi);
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

void MainProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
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
bool MainProcessor::acceptsMidi() const { return false; }
bool MainProcessor::producesMidi() const { return false; }
bool MainProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* MainProcessor::createEditor() { return nullptr; }
bool MainProcessor::hasEditor() const { return false; }

int MainProcessor::getNumPrograms() { return 1; }
int MainProcessor::getCurrentProgram() { return 0; }
void MainProcessor::setCurrentProgram (int) {}
const juce::String MainProcessor::getProgramName (int) { return "Default"; }
void MainProcessor::changeProgramName (int, const juce::String&) {}

std::unique_ptr<juce::XmlElement> MainProcessor::captureFullState()
{
    auto xml = valueTreeState.copyState().createXml();
    if (xml != nullptr)
        presetManager->writeCustomIRs (*xml);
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

void MainProcessor::applyDocument (juce::XmlElement& document)
{
    const Vantor::LoadFade::ScopedChange change (loadFade);
    // External files first, so the parameters that select them meet them.
    presetManager->readCustomIRs (document);
    Vantor::State::replaceParameterState (document, valueTreeState);
}

void MainProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = captureFullState())
        copyXmlToBinary (*xml, destData);
}

void MainProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Anything that is not a well-formed state block leaves the current state
    // untouched: a damaged project must not reset the player's sound.
    auto xml = Vantor::State::decodeBlock (data, sizeInBytes);
    if (xml == nullptr)
        return;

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
