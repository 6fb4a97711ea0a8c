#include "support/FuzzRounds.h"
#include "support/TestSupport.h"

using TestSupport::getStateAsXml;
using TestSupport::setParameter;

TEST (State, FreshProcessorBlockLayout)
{
    MainAudioProcessor processor;
    juce::MemoryBlock block;
    processor.getStateInformation (block);

    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);

    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ (length, block.getSize() - 9);
    EXPECT_EQ (bytes[8 + length], 0);

    const juce::String text (juce::CharPointer_UTF8 ((const char*) bytes + 8), (size_t) length);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (text.containsChar ('\n'));

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "state");
    ASSERT_EQ (xml->getNumAttributes(), 2);
    EXPECT_EQ (xml->getAttributeName (0), "presetName");
    EXPECT_EQ (xml->getAttributeValue (0), "");
    EXPECT_EQ (xml->getAttributeName (1), "version");
    EXPECT_EQ (xml->getAttributeValue (1), "1.0.0");

    int params = 0;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        juce::ignoreUnused (child);
        ++params;
    }
    EXPECT_EQ (params, processor.getParameters().size());

    auto* last = xml->getChildElement (xml->getNumChildElements() - 1);
    ASSERT_NE (last, nullptr);
    EXPECT_EQ (last->getTagName(), "CustomIRs");
    EXPECT_EQ (last->getNumAttributes(), 0);
}

TEST (State, RoundTripOfTheMainParameters)
{
    MainAudioProcessor source;
    setParameter (source, "inputGain", -12.25f);
    setParameter (source, "outputGainUi", 7.5f);
    setParameter (source, "isInStereo", 0.0f);

    juce::MemoryBlock block;
    source.getStateInformation (block);

    MainAudioProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());
    const auto& parameters = restored.getMainParameters();
    EXPECT_NEAR (parameters.inputGain->get(), -12.25f, 1.0e-4f);
    EXPECT_NEAR (parameters.outputGainUi->get(), 7.5f, 1.0e-4f);
    EXPECT_FALSE (parameters.isInStereo->get());
    EXPECT_TRUE (restored.haveParametersChanged());
}

TEST (State, InvalidBlocksLeaveTheStateUntouched)
{
    MainAudioProcessor processor;
    setParameter (processor, "outputGain", 9.0f);
    const auto before = getStateAsXml (processor);

    const auto withHeader = [] (juce::uint32 magic, juce::uint32 length, const std::string& text)
    {
        juce::MemoryOutputStream stream;
        stream.writeInt ((int) magic);
        stream.writeInt ((int) length);
        stream.write (text.data(), text.size());
        return stream.getMemoryBlock();
    };

    const std::string valid = "<state><PARAM id=\"outputGain\" value=\"-20.0\"/></state>";
    // Nested far deeper than any stored document: the parser recurses per level.
    std::string deeplyNested = "<state>";
    for (int level = 0; level < 200000; ++level)
        deeplyNested += "<a>";
    for (int level = 0; level < 200000; ++level)
        deeplyNested += "</a>";
    deeplyNested += "<PARAM id=\"outputGain\" value=\"-20.0\"/></state>";

    const std::vector<juce::MemoryBlock> blocks = {
        juce::MemoryBlock(),
        juce::MemoryBlock ("\x56\x43\x32\x21", 4),
        withHeader (0x21324356, 0, valid),
        withHeader (0x12345678, (juce::uint32) valid.size(), valid),
        withHeader (0x21324356, 12, "<state><PAR"),
        withHeader (0x21324356, 5, "abcde"),
        withHeader (0x21324356, (juce::uint32) deeplyNested.size(), deeplyNested),
    };

    for (const auto& block : blocks)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_NEAR (processor.getMainParameters().outputGain->get(), 9.0f, 1.0e-4f) << "block of " << block.getSize();
    }
    EXPECT_TRUE (getStateAsXml (processor)->isEquivalentTo (before.get(), false));

    // A length field larger than the data uses the bytes that are there.
    const auto longer = withHeader (0x21324356, 4096, valid);
    processor.setStateInformation (longer.getData(), (int) longer.getSize());
    EXPECT_NEAR (processor.getMainParameters().outputGain->get(), -20.0f, 1.0e-4f);
}

TEST (State, FuzzedBlocksNeverCrashAndLeaveAUsableProcessor)
{
    auto processor = TestSupport::makePreparedProcessor (2, 2);
    juce::MemoryBlock good;
    processor->getStateInformation (good);
    juce::Random random (1234);

    for (int round = 0, rounds = TestSupport::fuzzRounds (300); round < rounds; ++round)
    {
        juce::MemoryBlock mutated (good);
        auto* bytes = static_cast<char*> (mutated.getData());
        const auto flips = 1 + random.nextInt (8);
        for (int i = 0; i < flips; ++i)
            bytes[random.nextInt ((int) mutated.getSize())] = (char) random.nextInt (256);
        if (round % 3 == 0)
            mutated.setSize ((size_t) random.nextInt ((int) mutated.getSize()));
        processor->setStateInformation (mutated.getData(), (int) mutated.getSize());
    }

    juce::AudioBuffer<float> buffer (2, 512);
    TestSupport::fillSine (buffer, 0, 440.0, 48000.0, 0.5f);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    EXPECT_TRUE (TestSupport::allFinite (buffer));
}

namespace
{
// A short valid response, so the cabinet has something real to load.
juce::File writeImpulseResponse (const juce::File& file)
{
    juce::AudioBuffer<float> response (1, 256);
    response.clear();
    response.setSample (0, 0, 0.9f);
    response.setSample (0, 7, -0.3f);

    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), 44100.0, 1, 24, {}, 0));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (response, 0, response.getNumSamples());
    return file;
}

juce::XmlElement* findParam (juce::XmlElement& root, const juce::String& id)
{
    for (auto* child = root.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (child->getTagName() == "PARAM" && child->getStringAttribute ("id") == id)
            return child;
    return nullptr;
}

float valueOf (MainProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : std::nanf ("");
}

// Records, for each external file the cabinet announces, the path and the
// value "outputGain" had at that moment.
struct AnnouncementRecorder : public ImpulseResponseProcessor::Listener
{
    explicit AnnouncementRecorder (MainProcessor& p) : processor (p) { processor.getCabinet().addListener (this); }
    ~AnnouncementRecorder() override { processor.getCabinet().removeListener (this); }

    void leftExternalIRChanged (ImpulseResponseProcessor&, juce::String path) override
    {
        calls.push_back ({ "left", path, valueOf (processor, "outputGain") });
    }
    void rightExternalIRChanged (ImpulseResponseProcessor&, juce::String path) override
    {
        calls.push_back ({ "right", path, valueOf (processor, "outputGain") });
    }

    struct Call
    {
        juce::String side, path;
        float outputGainAtTheTime;
    };
    MainProcessor& processor;
    std::vector<Call> calls;
};
} // namespace

TEST (State, EveryStoredParameterCarriesANumericValue)
{
    MainAudioProcessor processor;
    const auto xml = getStateAsXml (processor);
    ASSERT_NE (xml, nullptr);

    for (auto* parameter : processor.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
        auto* param = findParam (*xml, id);
        ASSERT_NE (param, nullptr) << id;
        ASSERT_TRUE (param->hasAttribute ("value")) << id;
        EXPECT_FLOAT_EQ ((float) param->getDoubleAttribute ("value"), valueOf (processor, id)) << id;
    }
}

TEST (State, RoundTripOfEveryParameter)
{
    MainAudioProcessor source;
    std::map<juce::String, float> expected;

    // A value away from the default for every parameter: switches flipped,
    // choices and ranges moved to about a third of the way.
    for (auto* base : source.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (base);
        ASSERT_NE (parameter, nullptr);
        const auto normalised = parameter->isBoolean() ? 1.0f - parameter->getDefaultValue()
                                                       : (parameter->getDefaultValue() < 0.3f ? 0.71f : 0.29f);
        parameter->setValueNotifyingHost (normalised);
        expected[parameter->getParameterID()] = parameter->convertFrom0to1 (parameter->getValue());
    }

    juce::MemoryBlock block;
    source.getStateInformation (block);

    MainAudioProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());
    for (const auto& [id, value] : expected)
        EXPECT_FLOAT_EQ (valueOf (restored, id), value) << id;
}

TEST (State, ReplaceRulesForMissingValuesUnknownIdsAndRootAttributes)
{
    MainAudioProcessor processor;
    setParameter (processor, "outputGain", 9.0f);
    setParameter (processor, "inputGain", -7.0f);
    (void) getStateAsXml (processor); // the tree now holds both values

    auto document = juce::parseXML (R"(<state presetName="Mine" colour="blue">
        <PARAM id="outputGain"/>
        <PARAM id="outputGainUi" value="not a number"/>
        <PARAM id="inputGainUi" value="nan"/>
        <PARAM id="someRetiredId" value="3.0"/>
        <Extra note="kept"/>
      </state>)");
    ASSERT_NE (document, nullptr);
    setParameter (processor, "outputGainUi", 4.0f);
    setParameter (processor, "inputGainUi", -2.0f);
    TestSupport::setStateFromXml (processor, *document);

    EXPECT_FLOAT_EQ (valueOf (processor, "outputGain"), 0.0f) << "PARAM without value: default";
    EXPECT_FLOAT_EQ (valueOf (processor, "inputGain"), -7.0f) << "no PARAM: unchanged";
    EXPECT_FLOAT_EQ (valueOf (processor, "outputGainUi"), 4.0f) << "unreadable value: unchanged";
    EXPECT_FLOAT_EQ (valueOf (processor, "inputGainUi"), -2.0f) << "non-finite value: unchanged";

    const auto stored = getStateAsXml (processor);
    EXPECT_EQ (stored->getStringAttribute ("presetName"), "Mine");
    EXPECT_EQ (stored->getStringAttribute ("colour"), "blue");
    EXPECT_FALSE (stored->hasAttribute ("version"));
    ASSERT_NE (findParam (*stored, "someRetiredId"), nullptr);
    EXPECT_EQ (findParam (*stored, "someRetiredId")->getStringAttribute ("value"), "3.0");
    ASSERT_NE (stored->getChildByName ("Extra"), nullptr);

    // Every parameter is stored with its value, including those the document
    // did not mention, so the next restore brings them back as they were.
    for (const auto* id : { "outputGain", "inputGain", "outputGainUi" })
    {
        ASSERT_NE (findParam (*stored, id), nullptr) << id;
        EXPECT_TRUE (findParam (*stored, id)->hasAttribute ("value")) << id;
    }

    MainAudioProcessor elsewhere;
    TestSupport::setStateFromXml (elsewhere, *stored);
    EXPECT_FLOAT_EQ (valueOf (elsewhere, "inputGain"), -7.0f);
    EXPECT_FLOAT_EQ (valueOf (elsewhere, "outputGainUi"), 4.0f);
}

TEST (State, AnyRootTagIsAcceptedAndKept)
{
    MainAudioProcessor processor;
    auto document = juce::parseXML (R"(<SomethingElse><PARAM id="outputGain" value="-5.0"/></SomethingElse>)");
    TestSupport::setStateFromXml (processor, *document);

    EXPECT_FLOAT_EQ (valueOf (processor, "outputGain"), -5.0f);
    const auto stored = getStateAsXml (processor);
    EXPECT_EQ (stored->getTagName(), "SomethingElse");
    EXPECT_EQ (stored->getNumAttributes(), 0) << "no version or preset name is invented";
    EXPECT_EQ (processor.getPresetManager().currentPreset.toString(), "");
}

TEST (State, OldCabinetChoicePointingAtTheLastEntryIsStoredOneLower)
{
    struct Case
    {
        const char* id;
        const char* value;
        const char* stored;
    };
    const Case cases[] = {
        { "leftImpulseResponseChoice", "20.0", "19.0" },
        { "rightImpulseResponseChoice", "20.0", "19.0" },
        { "leftImpulseResponseChoice", "7.0", "7.0" },
        { "rightImpulseResponseChoice", "21.0", "21.0" },
        { "leftImpulseResponseChoice", "20", "20" },
        { "impulseResponseLeftChoice", "20.0", "20.0" },
    };

    for (const auto& c : cases)
    {
        MainAudioProcessor processor;
        juce::XmlElement document ("state");
        auto* param = document.createNewChildElement ("PARAM");
        param->setAttribute ("id", c.id);
        param->setAttribute ("value", c.value);
        TestSupport::setStateFromXml (processor, document);

        const auto stored = getStateAsXml (processor);
        ASSERT_NE (findParam (*stored, c.id), nullptr) << c.id;
        EXPECT_EQ (findParam (*stored, c.id)->getStringAttribute ("value"), c.stored) << c.id << " " << c.value;
    }

    // The current index parameters are stored as they stand, last entry included.
    MainAudioProcessor processor;
    setParameter (processor, "leftImpulseResponseIndex", 20.0f);
    const auto stored = getStateAsXml (processor);
    ASSERT_NE (findParam (*stored, "leftImpulseResponseIndex"), nullptr);
    EXPECT_EQ (findParam (*stored, "leftImpulseResponseIndex")->getStringAttribute ("value"), "20.0");
}

TEST (State, CustomIRsNameOnlyExternalFilesThatExist)
{
    TestSupport::TemporaryFolder temp;
    const auto file = writeImpulseResponse (temp.folder.getChildFile ("My Cab.wav"));

    MainAudioProcessor processor;
    processor.getCabinet().setLeftExternalIR (file);
    processor.getCabinet().waitUntilIdle();

    auto stored = getStateAsXml (processor);
    auto* customIRs = stored->getChildElement (stored->getNumChildElements() - 1);
    ASSERT_EQ (customIRs->getTagName(), "CustomIRs");
    EXPECT_EQ (customIRs->getNumAttributes(), 1);
    EXPECT_EQ (customIRs->getStringAttribute ("LeftIR"), file.getFullPathName());

    file.deleteFile();
    stored = getStateAsXml (processor);
    customIRs = stored->getChildElement (stored->getNumChildElements() - 1);
    ASSERT_EQ (customIRs->getTagName(), "CustomIRs");
    EXPECT_EQ (customIRs->getNumAttributes(), 0);
}

TEST (State, RestoreLoadsLeftThenRightBeforeTheParametersChange)
{
    TestSupport::TemporaryFolder temp;
    const auto left = writeImpulseResponse (temp.folder.getChildFile ("left.wav"));
    const auto right = temp.folder.getChildFile ("vanished.wav"); // handed over even though missing

    MainAudioProcessor processor;
    setParameter (processor, "outputGain", 6.0f);
    AnnouncementRecorder recorder (processor);

    juce::XmlElement document ("state");
    auto* param = document.createNewChildElement ("PARAM");
    param->setAttribute ("id", "outputGain");
    param->setAttribute ("value", "-6.0");
    // Attribute order in the document does not decide the order of loading.
    auto* customIRs = document.createNewChildElement ("CustomIRs");
    customIRs->setAttribute ("RightIR", right.getFullPathName());
    customIRs->setAttribute ("LeftIR", left.getFullPathName());
    TestSupport::setStateFromXml (processor, document);
    processor.getCabinet().waitUntilIdle();

    ASSERT_EQ (recorder.calls.size(), 2u);
    EXPECT_EQ (recorder.calls[0].side, "left");
    EXPECT_EQ (recorder.calls[0].path, left.getFullPathName());
    EXPECT_EQ (recorder.calls[1].side, "right");
    EXPECT_EQ (recorder.calls[1].path, right.getFullPathName());
    for (const auto& call : recorder.calls)
        EXPECT_FLOAT_EQ (call.outputGainAtTheTime, 6.0f) << call.side;

    EXPECT_FLOAT_EQ (valueOf (processor, "outputGain"), -6.0f);
    EXPECT_EQ (processor.getCabinet().getLeftExternalIR(), left.getFullPathName());
    EXPECT_EQ (processor.getCabinet().getRightExternalIR(), right.getFullPathName());

    // "CustomIRs" never becomes part of the parameter state.
    EXPECT_FALSE (processor.getValueTreeState().state.getChildWithName ("CustomIRs").isValid());
}

TEST (State, RestoringRebindsTheCurrentPresetName)
{
    MainAudioProcessor processor;
    auto& presets = processor.getPresetManager();

    auto document = juce::parseXML (R"(<state presetName="From The Host" version="1.0.0"/>)");
    TestSupport::setStateFromXml (processor, *document);
    EXPECT_EQ (presets.currentPreset.toString(), "From The Host");

    presets.currentPreset = "Renamed";
    EXPECT_EQ (processor.getValueTreeState().state.getProperty ("presetName").toString(), "Renamed");
    EXPECT_EQ (getStateAsXml (processor)->getStringAttribute ("presetName"), "Renamed");
}

TEST (State, TextLevelDamageNeverCrashes)
{
    // Damage of the kind a hand-edited or half-written document has: cut
    // tags, text between elements, changed case, stray attributes.
    MainAudioProcessor processor;
    setParameter (processor, "outputGain", 2.5f);
    const auto good = getStateAsXml (processor)->toString (juce::XmlElement::TextFormat().singleLine());
    const juce::StringArray fragments { "<", ">", "/>", "\"", "PARAM", "param", "value=\"1e39\"", "text",
                                        "<CustomIRs LeftIR=\"relative.wav\"/>", "&amp;", "<!--", "]]>", "=" };
    juce::Random random (99);

    for (int round = 0, rounds = TestSupport::fuzzRounds (300); round < rounds; ++round)
    {
        auto text = good;
        for (int edit = 0; edit < 1 + random.nextInt (4); ++edit)
        {
            const auto position = random.nextInt (text.length());
            if (random.nextBool())
                text = text.replaceSection (position, random.nextInt (12), fragments[random.nextInt (fragments.size())]);
            else
                text = text.substring (0, position) + fragments[random.nextInt (fragments.size())] + text.substring (position);
        }

        if (auto xml = juce::parseXML (text))
            TestSupport::setStateFromXml (processor, *xml);
    }

    for (auto* parameter : processor.getParameters())
    {
        EXPECT_TRUE (std::isfinite (parameter->getValue()));
        EXPECT_GE (parameter->getValue(), 0.0f);
        EXPECT_LE (parameter->getValue(), 1.0f);
    }
}

// Documents with huge counts of attributes or children have one clear
// outcome. The counts are far above what any stored document has and large
// enough that work quadratic in them would take minutes here: the old name
// check looked every attribute up by index, and removing children one by one
// searched the list from its start each time.
TEST (State, HugeCountsOfAttributesOrChildrenHaveAClearOutcome)
{
    // Built as std::string: appending to a juce::String copies it each time.
    const auto attributes = [] (int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += " a" + std::to_string (i) + "=\"0\"";
        return text;
    };
    const auto repeated = [] (const std::string& piece, int count)
    {
        std::string text;
        text.reserve (piece.size() * (size_t) count);
        for (int i = 0; i < count; ++i)
            text += piece;
        return text;
    };
    const std::string valid = "<PARAM id=\"outputGain\" value=\"-20.0\"/>";

    struct Case
    {
        const char* name;
        std::string document;
        bool accepted;
        int rootAttributes;  // when accepted, the document's root attributes kept
        int keptChildren;    // when accepted, children that are not parameters
    };
    const Case cases[] = {
        { "120k attributes on the root", "<state" + attributes (120000) + ">" + valid + "</state>", false, 0, 0 },
        { "120k attributes on a parameter", "<state><PARAM id=\"outputGain\" value=\"-20.0\"" + attributes (120000) + "/></state>",
          false, 0, 0 },
        { "one attribute over the cap", "<state" + attributes (257) + ">" + valid + "</state>", false, 0, 0 },
        { "at the cap", "<state" + attributes (256) + ">" + valid + "</state>", true, 256, 0 },
        // Text and unreadable values to drop between children that stay.
        { "200k children to drop among 200k kept",
          "<state>" + repeated ("t<k/><PARAM id=\"outputGain\" value=\"nan\"/>", 200000) + valid + "</state>", true, 0, 200000 },
    };

    for (const auto& entry : cases)
    {
        SCOPED_TRACE (entry.name);
        MainAudioProcessor processor;
        setParameter (processor, "outputGain", 9.0f);

        const auto& utf8 = entry.document;
        juce::MemoryOutputStream stream;
        stream.writeInt (0x21324356);
        stream.writeInt ((int) utf8.size());
        stream.write (utf8.data(), utf8.size());
        processor.setStateInformation (stream.getData(), (int) stream.getDataSize());

        EXPECT_NEAR (processor.getMainParameters().outputGain->get(), entry.accepted ? -20.0f : 9.0f, 1.0e-4f);

        const auto stored = getStateAsXml (processor);
        ASSERT_NE (stored, nullptr);
        EXPECT_EQ (stored->hasAttribute ("a0"), entry.rootAttributes > 0);
        if (entry.rootAttributes > 0)
        {
            EXPECT_TRUE (stored->hasAttribute ("a" + juce::String (entry.rootAttributes - 1)));
        }
        int kept = 0;
        for (auto* child : stored->getChildIterator())
            kept += child->hasTagName ("k") ? 1 : 0;
        EXPECT_EQ (kept, entry.keptChildren);
    }
}
