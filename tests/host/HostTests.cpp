// Loads the built VST3 through JUCE's own VST3 hosting, the way a DAW does,
// and checks what a host sees: identity, parameters, audio and state.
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
