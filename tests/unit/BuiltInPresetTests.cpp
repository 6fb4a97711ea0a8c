#include <set>

#include "presets/BuiltInPresets.h"
#include "support/ParameterTable.h"
#include "support/TestSupport.h"

namespace
{
const juce::StringArray parameterIds = TestSupport::parameterIds();

const juce::StringArray legacyIds {
    "assault", "bias", "biasEnabled", "impulseResponse", "impulseRepsonseLeftEnabled",
    "impulseRepsonseRightEnabled", "impulseResponseLeftChoice", "impulseResponseLeftLevel",
    "impulseResponseRightChoice", "impulseResponseRightLevel", "leftImpulseResponseChoice",
    "rightImpulseResponseChoice",
};

const juce::StringArray eqAndBoardIds { "enabledEq", "bandOneEq", "bandTwoEq", "bandThreeEq", "bandFourEq",
                                        "bandFiveEq", "bandSixEq", "bandSevenEq", "bandEightEq", "bandNineEq",
                                        "isInStereo", "pedalsEnabled" };

juce::StringArray builtInNames()
{
    auto names = Service::PresetManager::getFactoryPresets();
    names.addArray (Service::PresetManager::getArtistPresets());
    return names;
}

std::map<juce::String, const juce::XmlElement*> paramsById (const juce::XmlElement& root)
{
    std::map<juce::String, const juce::XmlElement*> params;
    for (auto* child = root.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (child->getTagName() == "PARAM")
            params[child->getStringAttribute ("id")] = child;
    return params;
}

float valueOf (MainProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : std::nanf ("");
}
} // namespace

TEST (BuiltInPresets, EveryDocumentIsEmbeddedInTheWriterFormat)
{
    const auto names = builtInNames();
    ASSERT_EQ (names.size(), 32);

    for (const auto& name : names)
    {
        const auto text = Service::BuiltInPresets::getDocumentText (name);
        ASSERT_TRUE (text.isNotEmpty()) << name;
        const auto bytes = text.getNumBytesAsUTF8();
        EXPECT_GE (bytes, 3134u) << name;
        EXPECT_LE (bytes, 3922u) << name;
        EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<state ")) << name;
        EXPECT_EQ (text.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1) << name << ": CR LF line ends only";

        auto xml = juce::parseXML (text);
        ASSERT_NE (xml, nullptr) << name;
        // The plug-in's own preset writer produces exactly this text.
        EXPECT_EQ (xml->toString(), text) << name;

        auto viaManager = Service::PresetManager::getFactoryPresetXml (name);
        EXPECT_TRUE (viaManager->isEquivalentTo (xml.get(), false)) << name;
    }

    EXPECT_EQ (Service::BuiltInPresets::getResourceName ("No Pain, Yes Gain"), "No_Pain_Yes_Gain_preset");
    EXPECT_EQ (Service::BuiltInPresets::getResourceName ("1920"), "NineteenTwenty_preset");
    EXPECT_EQ (Service::BuiltInPresets::getResourceName ("No Pain Yes Gain"), "");

    for (const auto* unknown : { "default", "No Pain Yes Gain", "", "Default " })
    {
        const auto placeholder = Service::PresetManager::getFactoryPresetXml (unknown);
        EXPECT_EQ (placeholder->getTagName(), "placeholder") << unknown;
        EXPECT_EQ (placeholder->getNumAttributes() + placeholder->getNumChildElements(), 0) << unknown;
    }
}

TEST (BuiltInPresets, DocumentsHaveTheirStructure)
{
    const std::map<juce::String, juce::StringArray> absentByPreset {
        { "Default", eqAndBoardIds },
        { "Black Crown-ish", eqAndBoardIds },
        { "The Howling", eqAndBoardIds },
        { "Black Metal", { "pedalsEnabled" } },
        { "Death", { "pedalsEnabled" } },
    };
    const std::set<juce::String> withoutLegacyIds { "RHYTHM 1", "RHYTHM 2", "Must Destroy", "Must Mellow", "Must Riff" };
    const auto howlerSettings = [] {
        juce::StringArray ids;
        for (auto i = parameterIds.indexOf ("inputGainHowler"); i <= parameterIds.indexOf ("ladderDriveHowler"); ++i)
            if (parameterIds[i] != "mixHowler")
                ids.add (parameterIds[i]);
        return ids;
    }();
    ASSERT_EQ (howlerSettings.size(), 23);

    int howlerResets = 0, renamed = 0, versioned = 0;

    for (const auto& name : builtInNames())
    {
        auto xml = Service::PresetManager::getFactoryPresetXml (name);
        ASSERT_EQ (xml->getTagName(), "state") << name;
        const auto params = paramsById (*xml);

        const auto absent = absentByPreset.count (name) ? absentByPreset.at (name) : juce::StringArray();
        for (const auto& id : parameterIds)
            EXPECT_EQ (params.count (id) == 0, absent.contains (id)) << name << ": " << id;

        const auto hasLegacy = withoutLegacyIds.count (name) == 0;
        for (const auto& id : legacyIds)
            EXPECT_EQ (params.count (id) == 1, hasLegacy) << name << ": " << id;
        if (hasLegacy)
        {
            for (const auto* id : { "leftImpulseResponseChoice", "rightImpulseResponseChoice" })
                EXPECT_EQ (params.at (id)->getStringAttribute ("value"), "21.0") << name;
        }
        EXPECT_EQ (params.count ("isInMono") == 1, name == "Da-shuggah") << name;

        for (const auto& [id, param] : params)
            EXPECT_TRUE (parameterIds.contains (id) || legacyIds.contains (id) || id == "isInMono") << name << ": " << id;

        for (const auto* id : { "pluginEnabledHowler", "mixHowler" })
            EXPECT_TRUE (params.at (id)->hasAttribute ("value")) << name << ": " << id;
        const auto resetsHowler = std::all_of (howlerSettings.begin(), howlerSettings.end(),
                                               [&] (const juce::String& id) { return ! params.at (id)->hasAttribute ("value"); });
        const auto setsHowler = std::all_of (howlerSettings.begin(), howlerSettings.end(),
                                             [&] (const juce::String& id) { return params.at (id)->hasAttribute ("value"); });
        EXPECT_TRUE (resetsHowler || setsHowler) << name;
        howlerResets += resetsHowler ? 1 : 0;

        auto* last = xml->getChildElement (xml->getNumChildElements() - 1);
        auto* customIRs = xml->getChildByName ("CustomIRs");
        if (name == "Must Riff")
            EXPECT_EQ (customIRs, nullptr);
        else
        {
            ASSERT_NE (customIRs, nullptr) << name;
            EXPECT_EQ (customIRs, last) << name;
            EXPECT_EQ (customIRs->getNumAttributes() + customIRs->getNumChildElements(), 0) << name;
        }

        renamed += xml->getStringAttribute ("presetName") != name ? 1 : 0;
        versioned += xml->hasAttribute ("version") ? 1 : 0;
    }

    EXPECT_GT (howlerResets, 16) << "most documents reset the Howler";
    EXPECT_GT (renamed, 16) << "most documents carry a working title";
    EXPECT_GT (versioned, 0);
    EXPECT_LT (versioned, 16);
}

TEST (BuiltInPresets, DefaultIsTheAmpAsItComes)
{
    auto xml = Service::PresetManager::getFactoryPresetXml ("Default");
    const auto params = paramsById (*xml);

    const std::map<juce::String, juce::String> values {
        { "pluginEnabled", "1.0" }, { "inputGain", "3.0" }, { "outputGain", "0.0" }, { "inputGainUi", "0.0" },
        { "outputGainUi", "0.0" },
        { "pluginEnabledTweaker", "0.0" }, { "levelTweaker", "0.0" }, { "highTweaker", "0.0" },
        { "highMidTweaker", "0.0" }, { "lowMidTweaker", "0.0" }, { "lowTweaker", "0.0" },
        { "pluginEnabledHowler", "0.0" }, { "mixHowler", "100.0" },
        { "pluginEnabledTS808", "0.0" }, { "overdriveTS808", "0.2000000029802322" }, { "gainTS808", "0.0" },
        { "toneTS808", "0.0" },
        { "leftImpulseResponseEnabled", "1.0" }, { "leftIrPolarityFlipped", "0.0" },
        { "leftImpulseResponseLevel", "3.508003234863281" }, { "leftImpulseResponseIndex", "0.0" },
        { "rightImpulseResponseEnabled", "0.0" }, { "rightIrPolarityFlipped", "0.0" },
        { "rightImpulseResponseLevel", "0.0" }, { "rightImpulseResponseIndex", "0.0" },
        { "ampEnabled", "1.0" }, { "gateThreshold", "-40.0" }, { "presence", "0.0" }, { "bass", "0.0" },
        { "mid", "0.0" }, { "treble", "0.0" }, { "master", "0.0" }, { "preamp", "0.5" },
        { "mixAssault", "0.0" },
    };

    for (const auto& id : parameterIds)
    {
        if (eqAndBoardIds.contains (id))
        {
            EXPECT_EQ (params.count (id), 0u) << id;
            continue;
        }
        ASSERT_EQ (params.count (id), 1u) << id;
        const auto expected = values.find (id);
        if (expected == values.end())
            EXPECT_FALSE (params.at (id)->hasAttribute ("value")) << id << " has no value";
        else
            EXPECT_EQ (params.at (id)->getStringAttribute ("value"), expected->second) << id;
    }
}

TEST (BuiltInPresets, LoadingStoresEveryValueAsWrittenAndTheListName)
{
    TestSupport::TemporaryFolder temp;
    // A file the cabinet can use: one it cannot use would be let go.
    const auto externalFile = temp.folder.getChildFile ("kept.wav");
    {
        juce::AudioBuffer<float> response (1, 64);
        response.clear();
        response.setSample (0, 0, 0.5f);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (externalFile), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (response, 0, response.getNumSamples()));
    }

    MainAudioProcessor processor;
    auto& presets = processor.getPresetManager();
    processor.getCabinet().setRightExternalIR (externalFile);

    for (const auto& name : builtInNames())
    {
        auto document = Service::PresetManager::getFactoryPresetXml (name);
        ASSERT_TRUE (presets.loadPreset (name)) << name;
        EXPECT_EQ (presets.currentPreset.toString(), name);

        const auto stored = TestSupport::getStateAsXml (processor);
        EXPECT_EQ (stored->getStringAttribute ("presetName"), name);
        const auto storedParams = paramsById (*stored);

        // Values come back as the document wrote them (so every one lies in
        // its parameter's range), up to the float rounding of the parameter's
        // normalised form. A PARAM without value means the default.
        for (const auto& [id, param] : paramsById (*document))
        {
            ASSERT_EQ (storedParams.count (id), 1u) << name << ": " << id;
            if (param->hasAttribute ("value"))
            {
                const auto written = param->getDoubleAttribute ("value");
                EXPECT_NEAR (storedParams.at (id)->getDoubleAttribute ("value"), written,
                             1.0e-5 * juce::jmax (1.0, std::abs (written)))
                    << name << ": " << id;
            }
            else if (auto* parameter = processor.getValueTreeState().getParameter (id))
            {
                EXPECT_FLOAT_EQ (valueOf (processor, id), parameter->convertFrom0to1 (parameter->getDefaultValue()))
                    << name << ": " << id;
            }
        }

        EXPECT_EQ (processor.getCabinet().getRightExternalIR(), externalFile.getFullPathName()) << name;
        EXPECT_EQ (processor.getCabinet().getLeftExternalIR(), "") << name;
    }
    processor.getCabinet().waitUntilIdle();
}

TEST (BuiltInPresets, EqualiserIsKeptByDefaultAndSetByBlackMetal)
{
    MainAudioProcessor processor;
    auto& presets = processor.getPresetManager();
    TestSupport::setParameter (processor, "enabledEq", 1.0f);
    TestSupport::setParameter (processor, "bandThreeEq", 5.0f);

    ASSERT_TRUE (presets.loadPreset ("Default"));
    EXPECT_FLOAT_EQ (valueOf (processor, "bandThreeEq"), 5.0f);
    EXPECT_FLOAT_EQ (valueOf (processor, "enabledEq"), 1.0f);

    ASSERT_TRUE (presets.loadPreset ("Black Metal"));
    const auto document = Service::PresetManager::getFactoryPresetXml ("Black Metal");
    const auto params = paramsById (*document);
    for (const auto* id : { "enabledEq", "bandOneEq", "bandThreeEq", "bandNineEq" })
        EXPECT_FLOAT_EQ (valueOf (processor, id), (float) params.at (id)->getDoubleAttribute ("value")) << id;
}
