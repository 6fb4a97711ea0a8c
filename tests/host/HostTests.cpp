// Loads the built VST3 through JUCE's own VST3 hosting, the way a DAW does,
// and checks what a host sees: identity, parameters, audio and state.
#include <algorithm>
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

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

        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, VANTOR_VST3_PATH);
        ASSERT_EQ (found.size(), 1) << "no plug-in in " << VANTOR_VST3_PATH;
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
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
}

TEST_F (HostedPlugin, ExposesTheParametersInOrderWithTheirGroups)
{
    // The wrapper adds the host's bypass switch after our own parameters,
    // since the processor declares none.
    const auto& parameters = instance->getParameters();
    ASSERT_EQ ((size_t) parameters.size(), std::size (expectedParameters) + 1);
    EXPECT_EQ (instance->getBypassParameter(), parameters.getLast());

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
