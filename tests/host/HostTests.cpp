// Loads the built VST3 through JUCE's own VST3 hosting, the way a DAW does,
// and checks what a host sees: identity, parameters, audio and state.
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include "support/FuzzRounds.h"
#include "support/HeapCounter.h"
#include "support/SignalMeasures.h"
#include "support/ThreadCount.h"

namespace juce
{
// Defined by juce_events on every platform; modal loops are compiled out, so
// this is the only way for a test to run pending messages.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
struct ExpectedParameter
{
    const char* id;
    const char* name;
    const char* group;
};

// Every parameter a host sees, in host order.
const ExpectedParameter expectedParameters[] = {
    { "pluginEnabled", "Enabled", "Main" },
    { "inputGain", "Input Hidden", "Main" },
    { "outputGain", "Output Hidden", "Main" },
    { "inputGainUi", "Input", "Main" },
    { "outputGainUi", "Output", "Main" },
    { "isInStereo", "Stereo Processing", "Main" },
    { "pedalsEnabled", "Pedals - Enabled", "Main - Pedals" },
    { "pluginEnabledTweaker", "Tweaker - Enabled", "Main - Tweaker" },
    { "levelTweaker", "Tweaker - Level", "Main - Tweaker" },
    { "highTweaker", "Tweaker - High", "Main - Tweaker" },
    { "highMidTweaker", "Tweaker - High Mid", "Main - Tweaker" },
    { "lowMidTweaker", "Tweaker - Low Mid", "Main - Tweaker" },
    { "lowTweaker", "Tweaker - Low", "Main - Tweaker" },
    { "pluginEnabledHowler", "The Howler - Enabled", "Main - The Howler" },
    { "inputGainHowler", "The Howler - Input Hidden", "Main - The Howler" },
    { "outputGainHowler", "The Howler - Output Hidden", "Main - The Howler" },
    { "inputGainUiHowler", "The Howler - Input", "Main - The Howler" },
    { "outputGainUiHowler", "The Howler - Output", "Main - The Howler" },
    { "mixHowler", "Mix", "Main - The Howler" },
    { "biasEnabledHowler", "The Howler - Bias Enabled", "Bias - The Howler" },
    { "biasHowler", "The Howler - Bias", "Bias - The Howler" },
    { "distortionEnabledHowler", "The Howler - Distortion Enabled", "Distortion - The Howler" },
    { "distortionTypeHowler", "The Howler - Waveshaper", "Distortion - The Howler" },
    { "distortionInGainHowler", "The Howler - Gain", "Distortion - The Howler" },
    { "distortionLowpassHowler", "The Howler - Post Low-pass", "Distortion - The Howler" },
    { "distortionHighpassHowler", "The Howler - Pre High-pass", "Distortion - The Howler" },
    { "distortionCompGainHowler", "The Howler - Compensate", "Distortion - The Howler" },
    { "distortionMixHowler", "The Howler - Mix", "Distortion - The Howler" },
    { "distortionOversamplerHowler", "The Howler - Oversampling", "Distortion - The Howler" },
    { "multiBandEnabledHowler", "The Howler - Multi-band Enabled", "Multi Band - The Howler" },
    { "multiBandFreqHowler", "The Howler - Sep. Freq.", "Multi Band - The Howler" },
    { "multiBandLowVolumeHowler", "The Howler - Low volume", "Multi Band - The Howler" },
    { "multiBandHighVolumeHowler", "The Howler - High volume", "Multi Band - The Howler" },
    { "ladderEnabledHowler", "The Howler - Ladder Enabled", "Ladder - The Howler" },
    { "ladderModeHowler", "The Howler - Mode", "Ladder - The Howler" },
    { "ladderCutoffHowler", "The Howler - Frequency", "Ladder - The Howler" },
    { "ladderResonanceHowler", "The Howler - Resonance", "Ladder - The Howler" },
    { "ladderDriveHowler", "The Howler - Drive", "Ladder - The Howler" },
    { "pluginEnabledTS808", "Faux-tin - Enabled", "Main - Faux-tin" },
    { "overdriveTS808", "Faux-tin - Overdrive", "Main - Faux-tin" },
    { "gainTS808", "Faux-tin - Gain", "Main - Faux-tin" },
    { "toneTS808", "Faux-tin - Tone", "Main - Faux-tin" },
    { "irProcessingEnabled", "IR Loader - Enabled", "Main - IR Loader" },
    { "leftImpulseResponseEnabled", "Left IR Prcoessor Enabled", "Main - Left IR Loader" },
    { "leftIrPolarityFlipped", "Left IR Polarity Flipped", "Main - Left IR Loader" },
    { "leftImpulseResponseLevel", "Left IR Level", "Main - Left IR Loader" },
    { "leftImpulseResponseIndex", "Left IR", "Main - Left IR Loader" },
    { "rightImpulseResponseEnabled", "Right IR Prcoessor Enabled", "Main - Right IR Loader" },
    { "rightIrPolarityFlipped", "Right IR Polarity Flipped", "Main - Right IR Loader" },
    { "rightImpulseResponseLevel", "Right IR Level", "Main - Right IR Loader" },
    { "rightImpulseResponseIndex", "Right IR", "Main - Right IR Loader" },
    { "ampEnabled", "Amp - Enabled", "Main - Amp" },
    { "gateThreshold", "Amp - Gate", "Main - Amp" },
    { "presence", "Amp - Presence", "Main - Amp" },
    { "bass", "Amp - Bass", "Main - Amp" },
    { "mid", "Amp - Middle", "Main - Amp" },
    { "treble", "Amp - Treble", "Main - Amp" },
    { "master", "Amp - Master", "Main - Amp" },
    { "preamp", "Amp - Pre-amp", "Main - Amp" },
    { "mixAssault", "Assault Mix", "Main - Assault" },
    { "enabledEq", "EQ - Enabled", "EQ" },
    { "bandOneEq", "60 Hz", "EQ" },
    { "bandTwoEq", "120 Hz", "EQ" },
    { "bandThreeEq", "250 Hz", "EQ" },
    { "bandFourEq", "500 Hz", "EQ" },
    { "bandFiveEq", "1 kHz", "EQ" },
    { "bandSixEq", "2 kHz", "EQ" },
    { "bandSevenEq", "4 kHz", "EQ" },
    { "bandEightEq", "8 kHz", "EQ" },
    { "bandNineEq", "16 kHz", "EQ" },
};

class HostedPlugin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        formatManager.addFormat (new juce::VST3PluginFormat());
        auto& format = *formatManager.getFormat (0);

        // The build's bundle, or an installed one named by the environment.
        const auto path = juce::SystemStats::getEnvironmentVariable ("VANTOR_VST3_PATH", VANTOR_VST3_PATH);
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, path);
        ASSERT_EQ (found.size(), 1) << "no plug-in in " << path;
        description = *found[0];

        juce::String error;
        instance = formatManager.createPluginInstance (description, 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
    }

    void TearDown() override
    {
        if (instance != nullptr)
            instance->releaseResources();
        instance.reset();
    }

    juce::AudioPluginFormatManager formatManager;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

// What a host stores for a VST3: the component's state (our own block) in
// base64 inside JUCE's "VST3PluginState" document.
juce::MemoryBlock wrapAsHostState (const juce::MemoryBlock& componentState)
{
    juce::XmlElement hostState ("VST3PluginState");
    hostState.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (hostState, block);
    return block;
}

std::unique_ptr<juce::XmlElement> unwrapHostState (const juce::MemoryBlock& block)
{
    auto hostState = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    if (hostState == nullptr || hostState->getChildByName ("IComponent") == nullptr)
        return nullptr;

    juce::MemoryBlock componentState;
    if (! componentState.fromBase64Encoding (hostState->getChildByName ("IComponent")->getAllSubText()))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary (componentState.getData(), (int) componentState.getSize());
}

juce::MemoryBlock hostStateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    return block;
}

bool isHostParameterId (const juce::String& id)
{
    return std::any_of (std::begin (expectedParameters), std::end (expectedParameters),
                        [&] (const auto& parameter) { return id == parameter.id; });
}

// A few seconds of a plucked-ish tone through the plug-in; returns the output.
juce::AudioBuffer<float> renderTone (juce::AudioPluginInstance& plugin)
{
    constexpr int blockSize = 512;
    constexpr int numBlocks = 60;
    plugin.setBusesLayout ({ { juce::AudioChannelSet::stereo() }, { juce::AudioChannelSet::stereo() } });
    plugin.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> output (2, blockSize * numBlocks);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < numBlocks; ++block)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto time = (float) (block * blockSize + i) / 48000.0f;
            const auto sample = 0.3f * std::exp (-3.0f * time) * std::sin (2.0f * juce::MathConstants<float>::pi * 110.0f * time);
            buffer.setSample (0, i, sample);
            buffer.setSample (1, i, sample);
        }
        plugin.processBlock (buffer, midi);
        for (int channel = 0; channel < 2; ++channel)
            output.copyFrom (channel, block * blockSize, buffer, channel, 0, blockSize);
    }
    plugin.releaseResources();
    return output;
}

juce::String groupPathOf (const juce::AudioProcessorParameterGroup& root, const juce::AudioProcessorParameter* parameter)
{
    for (const auto* group : root.getSubgroups (true))
        for (const auto* candidate : group->getParameters (false))
            if (candidate == parameter)
                return group->getName();
    return {};
}
} // namespace

TEST_F (HostedPlugin, PresentsItsIdentity)
{
    EXPECT_EQ (description.name, "Vantor");
    EXPECT_EQ (description.manufacturerName, "Quillon Audio");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_EQ (description.category, "Fx");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (instance->getName(), "Vantor");
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
}

TEST_F (HostedPlugin, ExposesTheParametersInOrderWithTheirGroups)
{
    // The wrapper adds the host's bypass switch and the program list after
    // our own parameters, since the processor declares neither; then one
    // parameter per MIDI channel and controller, which the host's MIDI
    // mapping moves and no automation lane offers.
    const auto& parameters = instance->getParameters();
    const auto ours = (int) std::size (expectedParameters);
    constexpr int controllerParameters = 16 * 130;
    ASSERT_EQ (parameters.size(), ours + 2 + controllerParameters);
    EXPECT_EQ (instance->getBypassParameter(), parameters[ours]);
    EXPECT_EQ (parameters[ours + 1]->getName (64), "Program");
    for (int i = ours + 2; i < parameters.size(); ++i)
    {
        ASSERT_TRUE (parameters[i]->getName (64).startsWith ("MIDI CC ")) << i;
        ASSERT_FALSE (parameters[i]->isAutomatable()) << i;
    }

    for (size_t i = 0; i < std::size (expectedParameters); ++i)
    {
        const auto& expected = expectedParameters[i];
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[(int) i]);
        ASSERT_NE (hosted, nullptr);
        // VST3 carries a hash of each string ID, so a renamed ID shows here.
        const auto expectedVstId = (juce::uint32) juce::String (expected.id).hashCode() & 0x7fffffffu;
        EXPECT_EQ (hosted->getParameterID(), juce::String (expectedVstId)) << expected.id;
        EXPECT_EQ (parameters[(int) i]->getName (256), expected.name) << expected.id;
        EXPECT_EQ (groupPathOf (instance->getParameterTree(), parameters[(int) i]), expected.group) << expected.id;
    }
}

// A guitar plug-in offers mono in, stereo out first, and a guitar on its
// one input plays in both ears. A host may still ask for mono or stereo on
// both sides.
TEST_F (HostedPlugin, OffersMonoInStereoOutAndPlaysAMonoGuitarOnBothOutputs)
{
    const auto layout = instance->getBusesLayout();
    EXPECT_EQ (layout.getMainInputChannelSet(), juce::AudioChannelSet::mono());
    EXPECT_EQ (layout.getMainOutputChannelSet(), juce::AudioChannelSet::stereo());

    instance->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 30; ++block)
    {
        for (int i = 0; i < 512; ++i)
        {
            buffer.setSample (0, i, 0.25f * std::sin (2.0f * juce::MathConstants<float>::pi * 220.0f * (float) (block * 512 + i) / 48000.0f));
            buffer.setSample (1, i, 0.0f);
        }
        instance->processBlock (buffer, midi);
    }
    EXPECT_GT (buffer.getRMSLevel (0, 0, 512), 0.01f);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (buffer.getSample (1, i), buffer.getSample (0, i)) << i;
    instance->releaseResources();

    using Set = juce::AudioChannelSet;
    for (const auto& both : { Set::mono(), Set::stereo() })
        EXPECT_TRUE (instance->setBusesLayout ({ { both }, { both } })) << both.getDescription();
}

TEST_F (HostedPlugin, ProcessesStereoAudioAndStaysFinite)
{
    ASSERT_TRUE (instance->setBusesLayout ({ { juce::AudioChannelSet::stereo() }, { juce::AudioChannelSet::stereo() } }));
    instance->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    float energy = 0.0f;

    for (int block = 0; block < 50; ++block)
    {
        for (int i = 0; i < 512; ++i)
        {
            const auto sample = 0.25f * std::sin (2.0f * juce::MathConstants<float>::pi * 220.0f * (float) (block * 512 + i) / 48000.0f);
            buffer.setSample (0, i, sample);
            buffer.setSample (1, i, sample);
        }
        instance->processBlock (buffer, midi);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i)));
        energy += buffer.getRMSLevel (0, 0, 512);
    }

    EXPECT_GT (energy, 0.0f);
}

TEST_F (HostedPlugin, RoundTripsItsStateThroughTheHost)
{
    auto& parameters = instance->getParameters();
    parameters[3]->setValueNotifyingHost (0.8f); // "Input"
    parameters[5]->setValueNotifyingHost (0.0f); // "Stereo Processing" off

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    juce::String error;
    auto second = formatManager.createPluginInstance (description, 48000.0, 512, error);
    ASSERT_NE (second, nullptr) << error;
    second->setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_NEAR (second->getParameters()[3]->getValue(), 0.8f, 1.0e-4f);
    EXPECT_NEAR (second->getParameters()[5]->getValue(), 0.0f, 1.0e-4f);
}

// A project saved after the user picked a built-in preset: the stored state is
// the preset's document under the preset's name. Reopening the project (a new
// instance) must give back the same parameters, the same preset name and the
// same sound.
TEST_F (HostedPlugin, RoundTripsPresetLoadedStatesThroughTheHost)
{
    juce::String error;
    auto reopened = formatManager.createPluginInstance (description, 48000.0, 512, error);
    ASSERT_NE (reopened, nullptr) << error;

    auto presetFiles = juce::File (VANTOR_PRESETS_DIR).findChildFiles (juce::File::findFiles, false, "*.preset");
    presetFiles.sort();
    ASSERT_EQ (presetFiles.size(), 32);

    const auto pickPreset = [&] (const juce::File& file)
    {
        auto document = juce::parseXML (file);
        if (document != nullptr)
        {
            document->setAttribute ("presetName", file.getFileNameWithoutExtension());
            juce::MemoryBlock savedByPlugin;
            juce::AudioProcessor::copyXmlToBinary (*document, savedByPlugin);
            const auto project = wrapAsHostState (savedByPlugin);
            instance->setStateInformation (project.getData(), (int) project.getSize());
        }
        return document;
    };

    for (const auto& file : presetFiles)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        const auto document = pickPreset (file);
        ASSERT_NE (document, nullptr);

        const auto project = hostStateOf (*instance);
        reopened->setStateInformation (project.getData(), (int) project.getSize());

        const auto restored = unwrapHostState (hostStateOf (*reopened));
        ASSERT_NE (restored, nullptr);
        EXPECT_EQ (restored->getStringAttribute ("presetName"), file.getFileNameWithoutExtension());

        for (const auto* stored : document->getChildWithTagNameIterator ("PARAM"))
        {
            const auto id = stored->getStringAttribute ("id");
            if (! isHostParameterId (id) || ! stored->hasAttribute ("value"))
                continue;
            const auto* back = restored->getChildByAttribute ("id", id);
            ASSERT_NE (back, nullptr) << id;
            const auto expected = stored->getDoubleAttribute ("value");
            // The wrapper passes values through the normalised range once, so
            // skewed ranges may come back a float rounding away.
            EXPECT_NEAR (back->getDoubleAttribute ("value"), expected, 1.0e-5 * std::max (1.0, std::abs (expected))) << id;
        }
    }

    // A high-gain preset's sound survives the trip sample for sample, and it
    // is not the default sound.
    ASSERT_NE (pickPreset (juce::File (VANTOR_PRESETS_DIR).getChildFile ("Chewy Rhythm.preset")), nullptr);
    const auto project = hostStateOf (*instance);
    reopened->setStateInformation (project.getData(), (int) project.getSize());

    const auto original = renderTone (*instance);
    const auto afterReopening = renderTone (*reopened);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < original.getNumSamples(); ++i)
            ASSERT_EQ (original.getSample (channel, i), afterReopening.getSample (channel, i)) << "sample " << i;

    auto fresh = formatManager.createPluginInstance (description, 48000.0, 512, error);
    ASSERT_NE (fresh, nullptr) << error;
    const auto defaultSound = renderTone (*fresh);
    float difference = 0.0f;
    for (int i = 0; i < original.getNumSamples(); ++i)
        difference = std::max (difference, std::abs (original.getSample (0, i) - defaultSound.getSample (0, i)));
    EXPECT_GT (difference, 1.0e-3f);
}

//==============================================================================
namespace
{
juce::AudioProcessorParameter& parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (256) == name)
            return *parameter;
    ADD_FAILURE() << "no parameter " << name;
    return *plugin.getParameters().getFirst();
}

// Sets a parameter from its own units, the way a host's automation does:
// the hosted instance queues it for the next process call.
void automate (juce::AudioPluginInstance& plugin, const juce::String& name, float normalisedValue)
{
    parameterNamed (plugin, name).setValue (normalisedValue);
}

float blockRms (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer, int& blockIndex, double sampleRate,
                juce::MidiBuffer midi = {})
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto time = (double) (blockIndex * buffer.getNumSamples() + i) / sampleRate;
        const auto sample = 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * time);
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.setSample (channel, i, sample);
    }
    plugin.processBlock (buffer, midi);
    ++blockIndex;
    return buffer.getRMSLevel (0, 0, buffer.getNumSamples());
}


juce::MemoryBlock componentStateOf (juce::AudioPluginInstance& plugin)
{
    const auto block = hostStateOf (plugin);
    auto hostState = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    juce::MemoryBlock componentState;
    if (hostState != nullptr && hostState->getChildByName ("IComponent") != nullptr)
        componentState.fromBase64Encoding (hostState->getChildByName ("IComponent")->getAllSubText());
    return componentState;
}

// One random damage to a state block: flipped bits, a cut, a run of random
// bytes or a copied stretch, half of the time aimed at the framework's
// trailer at the end of the block.
juce::MemoryBlock mutated (const juce::MemoryBlock& original, juce::Random& random)
{
    juce::MemoryBlock block (original);
    auto* bytes = static_cast<juce::uint8*> (block.getData());
    const auto size = (int) block.getSize();
    constexpr int trailerBytes = 40;
    const auto pickPosition = [&]
    {
        return random.nextBool() ? size - 1 - random.nextInt (juce::jmin (trailerBytes, size)) : random.nextInt (size);
    };

    switch (random.nextInt (4))
    {
        case 0:
            for (int flips = 1 + random.nextInt (8); --flips >= 0;)
                bytes[pickPosition()] ^= (juce::uint8) (1 << random.nextInt (8));
            break;
        case 1:
            block.setSize ((size_t) juce::jmax (0, random.nextBool() ? pickPosition() : random.nextInt (size)));
            break;
        case 2:
        {
            const auto start = pickPosition();
            for (int i = start; i < juce::jmin (size, start + 1 + random.nextInt (16)); ++i)
                bytes[i] = (juce::uint8) random.nextInt (256);
            break;
        }
        default:
        {
            const auto from = random.nextInt (size);
            const auto to = pickPosition();
            const auto length = juce::jmin (size - from, size - to, 1 + random.nextInt (64));
            std::memmove (bytes + to, bytes + from, (size_t) length);
            break;
        }
    }
    return block;
}
} // namespace

TEST_F (HostedPlugin, AutomationReachesTheNextBlockWithoutTheMessageLoop)
{
    ASSERT_TRUE (instance->setBusesLayout ({ { juce::AudioChannelSet::stereo() }, { juce::AudioChannelSet::stereo() } }));
    instance->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    int blockIndex = 0;

    for (int i = 0; i < 60; ++i)
        blockRms (*instance, buffer, blockIndex, 48000.0);
    const auto before = blockRms (*instance, buffer, blockIndex, 48000.0);
    ASSERT_GT (before, 0.01f);

    // "Output" spans -15..15 dB: 0.1 is -12 dB. Nothing runs the message loop.
    automate (*instance, "Output", 0.1f);
    EXPECT_LT (blockRms (*instance, buffer, blockIndex, 48000.0), before * 0.95f) << "the very next block moves";

    for (int i = 0; i < 10; ++i)
        blockRms (*instance, buffer, blockIndex, 48000.0);
    EXPECT_NEAR (blockRms (*instance, buffer, blockIndex, 48000.0) / before, juce::Decibels::decibelsToGain (-12.0f), 0.02f);
}

TEST_F (HostedPlugin, ReportsTheLatencyItHasAtEveryRate)
{
    ASSERT_TRUE (instance->setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } }));
    automate (*instance, "EQ - Enabled", 0.0f);
    // The cabinet is off: its response would smear the click being timed.
    automate (*instance, "IR Loader - Enabled", 0.0f);
    automate (*instance, "Amp - Gate", 1.0f); // fully open

    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        instance->prepareToPlay (sampleRate, 256);

        // The plug-in announces its latency for the new rate from its own
        // message thread; the host re-reads it on its message loop.
        for (const auto end = juce::Time::getMillisecondCounter() + 500; juce::Time::getMillisecondCounter() < end;)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (5);
        const auto reported = instance->getLatencySamples();

        juce::Random random (7);
        juce::AudioBuffer<float> input (1, (int) (0.3 * sampleRate));
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (0, i, 0.05f * (2.0f * random.nextFloat() - 1.0f));

        juce::AudioBuffer<float> settle (1, 256);
        juce::MidiBuffer midi;
        for (int i = 0; i < 40; ++i)
        {
            settle.clear();
            instance->processBlock (settle, midi);
        }

        auto output = input;
        for (int start = 0; start < output.getNumSamples(); start += 256)
        {
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 1, start,
                                           juce::jmin (256, output.getNumSamples() - start));
            instance->processBlock (view, midi);
        }

        EXPECT_GT (reported, 0) << sampleRate;
        EXPECT_NEAR (TestSupport::delayOf (output, input, 400), reported, 1) << sampleRate << " Hz";
        instance->releaseResources();
    }
}

// The plug-in's state as a host stores it, with the parameter answering
// controller 7 on channel 3 across its range, as the editor's learn leaves it.
juce::MemoryBlock hostStateWithControllerFor (juce::AudioPluginInstance& plugin, const juce::String& parameterId)
{
    auto document = unwrapHostState (hostStateOf (plugin));
    if (document == nullptr)
        return {};
    auto* learned = document->createNewChildElement ("MidiLearn")->createNewChildElement ("Assignment");
    learned->setAttribute ("target", parameterId);
    learned->setAttribute ("channel", 3);
    learned->setAttribute ("controller", 7);
    learned->setAttribute ("mode", "range");
    learned->setAttribute ("minimum", 0.0);
    learned->setAttribute ("maximum", 1.0);
    juce::MemoryBlock componentState;
    juce::AudioProcessor::copyXmlToBinary (*document, componentState);
    return wrapAsHostState (componentState);
}

TEST_F (HostedPlugin, AMidiAssignmentSurvivesTheHostsStateRoundTrip)
{
    // A session whose "Input" knob answers a controller, through the VST3's
    // setState and getState.
    const auto project = hostStateWithControllerFor (*instance, "inputGainUi");
    ASSERT_FALSE (project.isEmpty());

    juce::String error;
    auto reopened = formatManager.createPluginInstance (description, 48000.0, 512, error);
    ASSERT_NE (reopened, nullptr) << error;
    reopened->setStateInformation (project.getData(), (int) project.getSize());
    const auto stored = unwrapHostState (hostStateOf (*reopened));
    ASSERT_NE (stored, nullptr);
    const auto* element = stored->getChildByName ("MidiLearn");
    ASSERT_NE (element, nullptr);
    const auto* assignment = element->getChildByName ("Assignment");
    ASSERT_NE (assignment, nullptr);
    EXPECT_EQ (assignment->getStringAttribute ("target"), "inputGainUi");
    EXPECT_EQ (assignment->getIntAttribute ("channel"), 3);
    EXPECT_EQ (assignment->getIntAttribute ("controller"), 7);
    EXPECT_EQ (assignment->getStringAttribute ("mode"), "range");
    EXPECT_EQ (element->getNumChildElements(), 1);
}

TEST_F (HostedPlugin, ALearnedControllerMovesItsKnobFromTheNextBlockWithoutTheMessageLoop)
{
    // A VST3 host hands controllers over through the plug-in's MIDI mapping,
    // not as events: "Output" answers controller 7 on channel 3.
    ASSERT_TRUE (instance->setBusesLayout ({ { juce::AudioChannelSet::stereo() }, { juce::AudioChannelSet::stereo() } }));
    const auto project = hostStateWithControllerFor (*instance, "outputGainUi");
    ASSERT_FALSE (project.isEmpty());
    instance->setStateInformation (project.getData(), (int) project.getSize());
    instance->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    int blockIndex = 0;
    for (int i = 0; i < 60; ++i)
        blockRms (*instance, buffer, blockIndex, 48000.0);
    const auto before = blockRms (*instance, buffer, blockIndex, 48000.0);
    ASSERT_GT (before, 0.01f);

    // "Output" spans -15..15 dB; controller value 13 is about -12 dB.
    juce::MidiBuffer controller;
    controller.addEvent (juce::MidiMessage::controllerEvent (3, 7, 13), 0);
    for (int i = 0; i < 12; ++i)
    {
        blockRms (*instance, buffer, blockIndex, 48000.0, controller);
        controller.clear();
    }
    const auto after = blockRms (*instance, buffer, blockIndex, 48000.0);
    EXPECT_NEAR (after / before, juce::Decibels::decibelsToGain (-15.0f + 30.0f * 13.0f / 127.0f), 0.02f);
}

TEST_F (HostedPlugin, ItsProgramsAreThePresetsInTheMenusOrder)
{
    // The unit info is asked directly, as a validator does.
    struct ComponentFinder : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override
        {
            component = static_cast<Steinberg::Vst::IComponent*> (client.getIComponentPtr());
        }
        Steinberg::Vst::IComponent* component = nullptr;
    } finder;
    instance->getExtensions (finder);
    auto* component = finder.component;
    ASSERT_NE (component, nullptr);
    Steinberg::Vst::IUnitInfo* unitInfo = nullptr;
    ASSERT_EQ (component->queryInterface (Steinberg::Vst::IUnitInfo_iid, (void**) &unitInfo), Steinberg::kResultOk);

    ASSERT_EQ (unitInfo->getProgramListCount(), 1);
    Steinberg::Vst::ProgramListInfo list {};
    ASSERT_EQ (unitInfo->getProgramListInfo (0, list), Steinberg::kResultOk);
    // The 32 built-in presets, then whatever user presets this machine has.
    ASSERT_GE (list.programCount, 32);
    EXPECT_EQ (instance->getNumPrograms(), list.programCount);

    // The menu: factory presets, then the artists' folders one after the other.
    const std::pair<int, const char*> menu[] = {
        { 0, "Default" }, { 1, "Black Crown-ish" }, { 9, "Whoa" }, { 10, "Assault & Pepper" }, { 11, "Chewy Rhythm" },
    };
    for (const auto& [index, expected] : menu)
    {
        Steinberg::Vst::String128 name {};
        ASSERT_EQ (unitInfo->getProgramName (list.id, index, name), Steinberg::kResultOk);
        EXPECT_EQ (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))),
                   expected);
        EXPECT_EQ (instance->getProgramName (index), expected);
    }
    unitInfo->release();
}

TEST_F (HostedPlugin, AProgramChosenByTheHostPlaysFromTheNextBlockWithoutTheMessageLoop)
{
    juce::String error;
    auto steady = formatManager.createPluginInstance (description, 48000.0, 512, error);
    ASSERT_NE (steady, nullptr) << error;
    for (auto* plugin : { instance.get(), steady.get() })
    {
        ASSERT_TRUE (plugin->setBusesLayout ({ { juce::AudioChannelSet::stereo() }, { juce::AudioChannelSet::stereo() } }));
        plugin->prepareToPlay (48000.0, 512);
    }

    juce::AudioBuffer<float> chosen (2, 512), unchanged (2, 512);
    int chosenIndex = 0, unchangedIndex = 0;
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ (blockRms (*instance, chosen, chosenIndex, 48000.0), blockRms (*steady, unchanged, unchangedIndex, 48000.0));
    }

    // "Death": nothing runs the message loop between the choice and the block.
    instance->setCurrentProgram (4);
    const auto after = blockRms (*instance, chosen, chosenIndex, 48000.0);
    const auto without = blockRms (*steady, unchanged, unchangedIndex, 48000.0);
    EXPECT_NE (after, without) << "the very next block plays the program";
    EXPECT_EQ (instance->getCurrentProgram(), 4);

    // What the host stores names the program's preset.
    const auto stored = unwrapHostState (hostStateOf (*instance));
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getStringAttribute ("presetName"), "Death");
    steady->releaseResources();
}

TEST_F (HostedPlugin, SurvivesDamagedStateBlocks)
{
    const auto mutations = TestSupport::fuzzRounds (100000);
    ASSERT_TRUE (instance->setBusesLayout ({ { juce::AudioChannelSet::stereo() }, { juce::AudioChannelSet::stereo() } }));
    instance->prepareToPlay (48000.0, 256);

    const auto original = componentStateOf (*instance);
    ASSERT_GT (original.getSize(), 100u);

    juce::Random random (20261214);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    for (int i = 0; i < mutations; ++i)
    {
        const auto project = wrapAsHostState (mutated (original, random));
        instance->setStateInformation (project.getData(), (int) project.getSize());

        if (i % 500 == 0)
        {
            for (auto* parameter : instance->getParameters())
            {
                const auto value = parameter->getValue();
                ASSERT_TRUE (value >= 0.0f && value <= 1.0f) << parameter->getName (64) << " after mutation " << i;
            }

            for (int sample = 0; sample < 256; ++sample)
                for (int channel = 0; channel < 2; ++channel)
                    buffer.setSample (channel, sample, 0.3f * std::sin ((float) sample * 0.05f));
            instance->processBlock (buffer, midi);
            for (int channel = 0; channel < 2; ++channel)
                for (int sample = 0; sample < 256; ++sample)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (channel, sample))) << "after mutation " << i;
        }
    }
}

// A session of sixteen tracks, each with the plug-in on it, prepared as a host
// prepares them: the instances share the plug-in's background threads
// instead of each bringing its own.
TEST_F (HostedPlugin, SixteenInstancesStartNoThreadsOfTheirOwn)
{
    if (! TestSupport::countProcessThreads().has_value())
        GTEST_SKIP() << "this system does not list a process's threads";

    constexpr int instancesInASession = 16;

    // The fixture's instance, prepared, already runs the threads every
    // instance shares; the framework's own threads are started by then too.
    ASSERT_TRUE (instance->setBusesLayout ({ { juce::AudioChannelSet::stereo() }, { juce::AudioChannelSet::stereo() } }));
    instance->prepareToPlay (48000.0, 512);
    const auto before = TestSupport::countProcessThreadsOnceSettled();

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> session;
    for (int i = 0; i < instancesInASession; ++i)
    {
        juce::String error;
        auto track = formatManager.createPluginInstance (description, 48000.0, 512, error);
        ASSERT_NE (track, nullptr) << error;
        ASSERT_TRUE (track->setBusesLayout ({ { juce::AudioChannelSet::stereo() }, { juce::AudioChannelSet::stereo() } }));
        track->prepareToPlay (48000.0, 512);
        session.push_back (std::move (track));
    }

    const auto during = TestSupport::countProcessThreadsOnceSettled();
    RecordProperty ("threadsWithOneInstance", before);
    RecordProperty ("threadsWithSeventeenInstances", during);
    EXPECT_LE (during, before)
        << "further instances started threads of their own: " << before << " threads with one instance, "
        << during << " with " << instancesInASession + 1;

    for (auto& track : session)
        track->releaseResources();
    session.clear();
    EXPECT_LE (TestSupport::countProcessThreadsOnceSettled(), before) << "threads left behind";
}

// The real VST3 as a host runs it: no block allocates, in the plug-in or in
// the framework's wrapper around it (which copied a channel mapping, and
// with it a vector, on every block until patched at configure time). Every
// allocation of the processing thread counts, malloc and operator new alike;
// the first blocks may still settle.
TEST_F (HostedPlugin, ProcessingNeverAllocatesThroughTheVst3)
{
    if (! HeapCounter::isCounting())
        GTEST_SKIP() << "allocations are not counted in this build (a sanitizer replaces the allocator)";

    {
        // The counter sees both kinds of allocation it is here to catch.
        HeapCounter::Scope scope;
        auto* volatile viaNew = new int (1);
        auto* volatile viaMalloc = std::malloc (16);
        EXPECT_EQ (scope.allocations(), 2u);
        delete viaNew;
        std::free (viaMalloc);
    }

    // Stereo, and the default mono in, stereo out.
    for (const auto& input : { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono() })
    {
        ASSERT_TRUE (instance->setBusesLayout ({ { input }, { juce::AudioChannelSet::stereo() } }));
        instance->prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        int blockIndex = 0;

        // Both cabinet paths on; the left one changes cabinet now and then,
        // so blocks take new responses over and cross-fade to them.
        automate (*instance, "Right IR Prcoessor Enabled", 1.0f);
        for (int i = 0; i < 8; ++i)
            blockRms (*instance, buffer, blockIndex, 48000.0);

        size_t allocations = 0;
        for (int i = 0; i < 400; ++i)
        {
            if (i % 50 == 0)
                automate (*instance, "Left IR", (float) ((i / 50) % 5) / 20.0f);
            HeapCounter::Scope scope;
            blockRms (*instance, buffer, blockIndex, 48000.0);
            allocations += scope.allocations();
            if (i % 50 == 0)
                juce::Thread::sleep (20); // time for the worker to make the new response ready
        }
        EXPECT_EQ (allocations, 0u) << input.getDescription() << " in";
        instance->releaseResources();
    }
}

// LV2 has one fixed set of ports, written when the bundle is built from the
// default layout: a guitar's one input and two outputs, so a host runs one
// instance for a stereo track instead of two mono ones.
TEST (Lv2Bundle, HasOneAudioInputAndTwoAudioOutputs)
{
#ifdef VANTOR_LV2_PORTS_PATH
    const auto ports = juce::File (VANTOR_LV2_PORTS_PATH).loadFileAsString();
    ASSERT_TRUE (ports.isNotEmpty()) << VANTOR_LV2_PORTS_PATH;
    const auto count = [&ports] (const char* text)
    {
        int found = 0;
        for (auto at = ports.indexOf (text); at >= 0; at = ports.indexOf (at + 1, text))
            ++found;
        return found;
    };
    EXPECT_EQ (count ("a lv2:InputPort , lv2:AudioPort"), 1);
    EXPECT_EQ (count ("a lv2:OutputPort , lv2:AudioPort"), 2);
    for (const auto* symbol : { "\"audio_in_1\"", "\"audio_out_1\"", "\"audio_out_2\"" })
        EXPECT_EQ (count (symbol), 1) << symbol;
    // A foot controller's program changes arrive on a MIDI event input.
    const auto supported = ports.fromFirstOccurrenceOf ("atom:supports", false, false).upToFirstOccurrenceOf (";", false, false);
    EXPECT_TRUE (supported.contains ("midi:MidiEvent")) << supported;
#else
    GTEST_SKIP() << "this build makes no LV2 bundle";
#endif
}
