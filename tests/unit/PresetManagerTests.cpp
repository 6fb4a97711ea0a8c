#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/Renderer.h"
#include "support/FuzzRounds.h"
#include "support/TestSupport.h"

namespace
{
float valueOf (MainProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : std::nanf ("");
}

juce::String presetDocument (const juce::String& presetName, const juce::String& id, const juce::String& value)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<state presetName=\"" + presetName
           + "\">\r\n  <PARAM id=\"" + id + "\" value=\"" + value + "\"/>\r\n  <CustomIRs/>\r\n</state>\r\n";
}

void writeShortWav (const juce::File& file, int numSamples)
{
    juce::AudioBuffer<float> buffer (1, numSamples);
    TestSupport::fillSine (buffer, 0, 196.0, 48000.0, 0.25f);
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), 48000.0, 1, 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    juce::AudioBuffer<float> buffer;
    if (reader != nullptr)
    {
        buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    }
    return buffer;
}

class Presets : public ::testing::Test
{
protected:
    TestSupport::TemporaryFolder temp;
    juce::File folder = temp.folder.getChildFile ("Presets");
    std::unique_ptr<MainAudioProcessor> processor = TestSupport::makePreparedProcessor (2, 2);
    Service::PresetManager& presets = processor->getPresetManager();

    void SetUp() override { presets.setPresetsDirectory (folder); }

    // Not getChildFile: that would read a leading "~" as a home folder.
    juce::File userFile (const juce::String& name) const
    {
        return juce::File (folder.getFullPathName() + "/" + name + ".preset");
    }

    juce::String current() const { return presets.currentPreset.toString(); }

    std::unique_ptr<juce::XmlElement> state() { return processor->getValueTreeState().copyState().createXml(); }
};
} // namespace

TEST_F (Presets, ListsFollowTheCatalogue)
{
    const juce::StringArray factory { "Default", "Black Crown-ish", "Black Metal", "Da-shuggah", "Death",
                                      "Fit For Chugs", "Low Gain Mids", "Capt Crunch", "The Howling", "Whoa" };
    EXPECT_EQ (presets.getFactoryPresets(), factory);
    EXPECT_EQ (presets.getArtistFolderPresets (0),
               juce::StringArray ({ "Assault & Pepper", "Chewy Rhythm", "Lush Chords", "No Pain, Yes Gain",
                                    "Royalty", "Smooth Lead", "Supercharged", "The Sauce" }));
    EXPECT_EQ (presets.getArtistFolderPresets (1),
               juce::StringArray ({ "1920", "C0LDHAVEN", "DRVSKFALL", "KVLDEN", "MVRKL0W", "SPVRG0ST", "GRVND" }));
    EXPECT_EQ (presets.getArtistFolderPresets (2), juce::StringArray ({ "LEAD", "RHYTHM 1", "RHYTHM 2", "Western Crunch" }));
    EXPECT_EQ (presets.getArtistFolderPresets (3), juce::StringArray ({ "Must Destroy", "Must Mellow", "Must Riff" }));
    EXPECT_TRUE (presets.getArtistFolderPresets (4).isEmpty());
    EXPECT_TRUE (presets.getArtistFolderPresets (-1).isEmpty());
    EXPECT_EQ (presets.getArtistPresets().size(), 22);

    auto all = presets.getAllPresets();
    ASSERT_EQ (all.size(), 32);
    EXPECT_EQ (all[0], "Default");
    EXPECT_EQ (all[10], "Assault & Pepper");
    EXPECT_EQ (all[31], "Must Riff");

    ASSERT_TRUE (presets.savePreset ("Zed"));
    all = presets.getAllPresets();
    ASSERT_EQ (all.size(), 33);
    EXPECT_EQ (all[32], "Zed");
}

TEST_F (Presets, SteppingWithoutUserPresetsWrapsAround)
{
    struct Case
    {
        const char* current;
        bool next;
        int index;
        const char* loaded;
    };
    const Case cases[] = {
        { "", true, 0, "Default" },
        { "", false, 31, "Must Riff" },
        { "Must Riff", true, 0, "Default" },
        { "Default", false, 31, "Must Riff" },
        { "Royalty", true, 15, "Smooth Lead" },
        { "Royalty", false, 13, "No Pain, Yes Gain" },
        { "Not A Preset", true, 0, "Default" },
    };

    for (const auto& c : cases)
    {
        presets.currentPreset = juce::String (c.current);
        const auto index = c.next ? presets.loadNextPreset() : presets.loadPreviousPreset();
        EXPECT_EQ (index, c.index) << c.current << (c.next ? " >" : " <");
        EXPECT_EQ (current(), c.loaded) << c.current;
        EXPECT_EQ (processor->getValueTreeState().state.getProperty ("presetName").toString(), c.loaded);
    }
}

TEST_F (Presets, SteppingReachesUserPresetsAfterTheBuiltInOnes)
{
    ASSERT_TRUE (presets.savePreset ("Alpha"));
    ASSERT_TRUE (presets.savePreset ("Beta"));
    const auto all = presets.getAllPresets();
    ASSERT_EQ (all.size(), 34);

    presets.currentPreset = juce::String();
    EXPECT_EQ (presets.loadPreviousPreset(), 33);
    EXPECT_EQ (current(), all[33]);

    EXPECT_EQ (presets.loadNextPreset(), 0) << "from the last user preset";

    presets.currentPreset = juce::String ("Must Riff");
    EXPECT_EQ (presets.loadNextPreset(), 32);
    EXPECT_EQ (current(), all[32]);
}

TEST_F (Presets, SteppingGoesOverPresetsThatCannotBeReadAndNamesThem)
{
    ASSERT_TRUE (presets.savePreset ("Alpha"));
    ASSERT_TRUE (userFile ("Broken").replaceWithText ("<?xml version=\"1.0\"?><state><PARAM id="));
    ASSERT_TRUE (presets.savePreset ("Zeta"));
    const auto all = presets.getAllPresets();
    const auto broken = all.indexOf ("Broken");
    ASSERT_GT (broken, 0);

    for (const auto next : { true, false })
    {
        ASSERT_TRUE (presets.loadPreset (all[next ? broken - 1 : broken + 1]));
        juce::StringArray unreadable;
        const auto index = next ? presets.loadNextPreset (&unreadable) : presets.loadPreviousPreset (&unreadable);
        EXPECT_EQ (index, next ? broken + 1 : broken - 1) << (next ? ">" : "<");
        EXPECT_EQ (current(), all[index]);
        EXPECT_EQ (unreadable, juce::StringArray ("Broken"));
    }
}

TEST_F (Presets, BuiltInNamesAreNeverSavedButOtherCasesAre)
{
    presets.currentPreset = juce::String ("Before");

    for (const auto* builtIn : { "Default", "Royalty", "Must Riff", "No Pain, Yes Gain" })
    {
        EXPECT_FALSE (presets.savePreset (builtIn)) << builtIn;
        EXPECT_FALSE (userFile (builtIn).exists()) << builtIn;
        EXPECT_EQ (current(), "Before") << builtIn;
    }
    EXPECT_FALSE (presets.savePreset (""));
    EXPECT_EQ (current(), "Before");

    ASSERT_TRUE (presets.savePreset ("default"));
    EXPECT_TRUE (userFile ("default").existsAsFile());
    EXPECT_EQ (current(), "default");
    EXPECT_TRUE (presets.getUserPresets().contains ("default"));
}

TEST_F (Presets, UserFileNamedLikeABuiltInIsListedTwiceAndWinsOnLoad)
{
    folder.createDirectory();
    ASSERT_TRUE (userFile ("Royalty").replaceWithText (presetDocument ("my royalty", "outputGain", "-13.0")));

    const auto all = presets.getAllPresets();
    EXPECT_EQ (all.size(), 33);
    EXPECT_EQ (all.indexOf ("Royalty"), 14);
    EXPECT_EQ (all.indexOf ("Royalty", false, 15), 32);

    EXPECT_TRUE (presets.loadPreset ("Royalty"));
    EXPECT_FLOAT_EQ (valueOf (*processor, "outputGain"), -13.0f);
    EXPECT_EQ (current(), "Royalty");

    // Stepping finds the first occurrence, the artist entry.
    EXPECT_EQ (presets.loadNextPreset(), 15);
}

TEST_F (Presets, UserListTakesNamesFromFileNamesWithDots)
{
    folder.getChildFile ("sub").createDirectory();
    for (const auto* name : { "My.Tone.preset", ".preset", "notes.txt", "sub/Inner.preset", "Plain.preset.bak" })
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText (presetDocument ("x", "outputGain", "-2.0")));

    const auto names = presets.getUserPresets();
    EXPECT_EQ (std::set<juce::String> (names.begin(), names.end()), (std::set<juce::String> { "My.Tone", ".preset" }));

    EXPECT_TRUE (presets.loadPreset ("My.Tone"));
    EXPECT_FLOAT_EQ (valueOf (*processor, "outputGain"), -2.0f);
}

TEST_F (Presets, LoadingSetsTheListNameNotTheStoredOne)
{
    EXPECT_TRUE (presets.loadPreset ("Black Metal"));
    EXPECT_EQ (current(), "Black Metal");
    EXPECT_EQ (state()->getStringAttribute ("presetName"), "Black Metal");

    folder.createDirectory();
    ASSERT_TRUE (userFile ("Mine").replaceWithText (presetDocument ("Something Else", "outputGain", "1.5")));
    EXPECT_TRUE (presets.loadPreset ("Mine"));
    EXPECT_EQ (current(), "Mine");
    EXPECT_EQ (state()->getStringAttribute ("presetName"), "Mine");
}

TEST_F (Presets, SaveWritesTheStateAsIndentedXmlAndLoadsItBack)
{
    TestSupport::setParameter (*processor, "outputGain", -3.5f);
    ASSERT_TRUE (presets.savePreset ("Keeper"));

    const auto text = userFile ("Keeper").loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<state presetName=\"Keeper\""));
    EXPECT_TRUE (text.contains ("\r\n  <PARAM id=\"outputGain\" value=\"-3.5\"/>\r\n"));
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\n'), -1) << "every line ends with CR LF";

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildElement (xml->getNumChildElements() - 1)->getTagName(), "CustomIRs");

    TestSupport::setParameter (*processor, "outputGain", 8.0f);
    presets.currentPreset = juce::String();
    EXPECT_TRUE (presets.loadPreset ("Keeper"));
    EXPECT_FLOAT_EQ (valueOf (*processor, "outputGain"), -3.5f);

    // Saving again replaces the file.
    TestSupport::setParameter (*processor, "outputGain", 1.0f);
    ASSERT_TRUE (presets.savePreset ("Keeper"));
    EXPECT_TRUE (userFile ("Keeper").loadFileAsString().contains ("value=\"1.0\""));
}

TEST_F (Presets, DeleteRemovesOnlyUserFiles)
{
    ASSERT_TRUE (presets.savePreset ("Temp"));
    ASSERT_TRUE (presets.savePreset ("Other"));

    presets.currentPreset = juce::String ("Other");
    presets.deletePreset ("Default");
    presets.deletePreset ("Not There");
    presets.deletePreset ("");
    EXPECT_EQ (current(), "Other");
    EXPECT_EQ (presets.getUserPresets().size(), 2);

    presets.deletePreset ("Temp");
    EXPECT_FALSE (userFile ("Temp").exists());
    EXPECT_EQ (current(), "");
    EXPECT_EQ (presets.getUserPresets(), juce::StringArray ({ "Other" }));
}

TEST_F (Presets, UnknownNameAppliesAnEmptyDocument)
{
    TestSupport::setParameter (*processor, "outputGain", 5.0f);
    EXPECT_FALSE (presets.loadPreset ("Nope"));
    EXPECT_FLOAT_EQ (valueOf (*processor, "outputGain"), 5.0f);
    EXPECT_EQ (state()->getTagName(), "placeholder");
    EXPECT_EQ (current(), "Nope");

    EXPECT_FALSE (presets.loadPreset (""));
    EXPECT_EQ (current(), "Nope");
}

TEST_F (Presets, MalformedUserFileChangesNothing)
{
    TestSupport::setParameter (*processor, "outputGain", 5.0f);
    presets.currentPreset = juce::String ("Good");
    const auto before = state();

    folder.createDirectory();
    const std::string texts[] = { "\r\n", "garbage", "<state><PARAM id=\"outputGain\" value=\"1.0\"", "<state>",
                                  "<?xml version=\"1.0\"?><state></stat>", "<state presetName=\"cut",
                                  "<state><PARAM 9d=\"outputGain\" value=\"1.0\"/></state>",
                                  "<state><-PARAM id=\"outputGain\" value=\"1.0\"/></state>",
                                  std::string ("\xff\xfe<\0s\0", 6),
                                  "<state>" + std::string (300000, '<') + "</state>",
                                  [] {
                                      // Deeper than any stored document; the parser recurses per level.
                                      std::string nested = "<state>";
                                      for (int level = 0; level < 200000; ++level)
                                          nested += "<a b='>'>";
                                      return nested + "</state>";
                                  }() };
    for (const auto& text : texts)
    {
        ASSERT_TRUE (userFile ("Broken").replaceWithData (text.data(), text.size()));
        EXPECT_FALSE (presets.loadPreset ("Broken")) << text;
        EXPECT_FLOAT_EQ (valueOf (*processor, "outputGain"), 5.0f) << text;
        EXPECT_EQ (current(), "Good") << text;
        EXPECT_TRUE (state()->isEquivalentTo (before.get(), false)) << text;
    }

    // Hand edits that keep the document well-formed are fine.
    ASSERT_TRUE (userFile ("Edited").replaceWithText ("<!-- quieter - for home --><state>\n"
                                                      "  <PARAM id='outputGain' value=' -6.0 '/> <!-- was 0 -->\n</state>\n"));
    EXPECT_TRUE (presets.loadPreset ("Edited"));
    EXPECT_FLOAT_EQ (valueOf (*processor, "outputGain"), -6.0f);
}

// A device reports a size of 0 and never ends, and opening a FIFO blocks until
// a writer comes: neither is read, wherever it is named, and a link counts as
// what it points to. A file over the size cap is refused as well.
TEST_F (Presets, OnlyRegularFilesOfBoundedSizeAreRead)
{
    folder.createDirectory();
    const auto good = presetDocument ("x", "outputGain", "-7.0");
    const auto target = temp.folder.getChildFile ("target.preset");
    ASSERT_TRUE (target.replaceWithText (good));
    ASSERT_EQ (::mkfifo (temp.folder.getChildFile ("fifo").getFullPathName().toRawUTF8(), 0600), 0);

    const auto link = [this] (const juce::String& name, const juce::String& destination)
    {
        return ::symlink (destination.toRawUTF8(), userFile (name).getFullPathName().toRawUTF8()) == 0;
    };

    struct Case
    {
        const char* name;
        std::function<bool()> make;
        bool listed; // a regular file is listed whatever it holds
        bool readable;
    };
    const Case cases[] = {
        { "Zero", [&] { return link ("Zero", "/dev/zero"); }, false, false },
        { "Null", [&] { return link ("Null", "/dev/null"); }, false, false },
        { "Fifo", [&] { return ::mkfifo (userFile ("Fifo").getFullPathName().toRawUTF8(), 0600) == 0; }, false, false },
        { "FifoLink", [&] { return link ("FifoLink", temp.folder.getChildFile ("fifo").getFullPathName()); }, false, false },
        { "Huge", [&] {
              // A valid document padded past the cap with a comment.
              auto text = good.toStdString() + "<!--" + std::string (4 * 1024 * 1024, ' ') + "-->";
              return userFile ("Huge").replaceWithData (text.data(), text.size()); }, true, false },
        { "Link", [&] { return link ("Link", target.getFullPathName()); }, true, true },
    };

    for (const auto& entry : cases)
    {
        SCOPED_TRACE (entry.name);
        ASSERT_TRUE (entry.make());
        TestSupport::setParameter (*processor, "outputGain", 5.0f);
        presets.currentPreset = juce::String ("Good");
        const auto before = state();

        EXPECT_EQ (presets.getUserPresets().contains (entry.name), entry.listed);
        EXPECT_EQ (presets.loadPreset (entry.name), entry.readable);
        EXPECT_EQ (current(), entry.readable ? entry.name : "Good");
        EXPECT_FLOAT_EQ (valueOf (*processor, "outputGain"), entry.readable ? -7.0f : 5.0f);
        if (! entry.readable)
        {
            EXPECT_TRUE (state()->isEquivalentTo (before.get(), false));
        }

        // The same file named from anywhere, as the renderer's --preset-file does.
        TestSupport::setParameter (*processor, "outputGain", 5.0f);
        EXPECT_EQ (presets.loadPresetFile (userFile (entry.name)), entry.readable);
        EXPECT_FLOAT_EQ (valueOf (*processor, "outputGain"), entry.readable ? -7.0f : 5.0f);
    }
    EXPECT_TRUE (target.existsAsFile());
}

TEST_F (Presets, NamesThatCannotBeAFileInTheFolderAreRefused)
{
    presets.currentPreset = juce::String ("Before");
    const auto filesBefore = temp.folder.findChildFiles (juce::File::findFiles, true).size();

    const juce::String refused[] = { "../Escaped", "Sub/Dir", "Back\\Slash", "..", ".", "/Absolute", "C:Drive",
                                     "CON", "nul.txt", "Lpt1", "a<b", "Tab\tName", "Quote\"d", "Pipe|", "Ask?",
                                     "Star*", juce::String::repeatedString ("x", 250) };
    for (const auto& name : refused)
    {
        EXPECT_FALSE (presets.savePreset (name)) << name;
        EXPECT_EQ (current(), "Before") << name;
    }
    EXPECT_EQ (temp.folder.findChildFiles (juce::File::findFiles, true).size(), filesBefore);

    const juce::String accepted[] = { "~Tilde", "Wait...", "My Tone, Mk. II (live)", juce::CharPointer_UTF8 ("R\xc3\xa9glage") };
    for (const auto& name : accepted)
    {
        EXPECT_TRUE (presets.savePreset (name)) << name;
        EXPECT_TRUE (userFile (name).existsAsFile()) << name;
        EXPECT_TRUE (presets.loadPreset (name)) << name;
    }

    // Neither loading nor deleting reaches a file outside the folder.
    ASSERT_TRUE (temp.folder.getChildFile ("Outside.preset").replaceWithText (presetDocument ("x", "outputGain", "-11.0")));
    TestSupport::setParameter (*processor, "outputGain", 2.0f);
    EXPECT_FALSE (presets.loadPreset ("../Outside"));
    EXPECT_FLOAT_EQ (valueOf (*processor, "outputGain"), 2.0f);
    presets.deletePreset ("../Outside");
    EXPECT_TRUE (temp.folder.getChildFile ("Outside.preset").existsAsFile());
}

TEST_F (Presets, FuzzedUserFilesNeverCrashAndLeaveAUsableProcessor)
{
    TestSupport::setParameter (*processor, "outputGain", -1.0f);
    ASSERT_TRUE (presets.savePreset ("Fuzz"));
    juce::MemoryBlock good;
    ASSERT_TRUE (userFile ("Fuzz").loadFileAsData (good));
    juce::Random random (4321);

    for (int round = 0, rounds = TestSupport::fuzzRounds (200); round < rounds; ++round)
    {
        juce::MemoryBlock mutated (good);
        auto* bytes = static_cast<char*> (mutated.getData());
        for (int i = 0, flips = 1 + random.nextInt (6); i < flips; ++i)
            bytes[random.nextInt ((int) mutated.getSize())] = (char) random.nextInt (256);
        if (round % 4 == 0)
            mutated.setSize ((size_t) random.nextInt ((int) mutated.getSize()));

        ASSERT_TRUE (userFile ("Fuzz").replaceWithData (mutated.getData(), mutated.getSize()));
        presets.loadPreset ("Fuzz");
    }

    for (auto* parameter : processor->getParameters())
        EXPECT_TRUE (std::isfinite (parameter->getValue()) && parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f);

    processor->markParametersChanged();
    juce::AudioBuffer<float> buffer (2, 512);
    TestSupport::fillSine (buffer, 0, 440.0, 48000.0, 0.5f);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    EXPECT_TRUE (TestSupport::allFinite (buffer));
}

TEST_F (Presets, ExternalFilesTravelWithUserPresetsButNotWithBuiltIns)
{
    const auto cabinetFile = temp.folder.getChildFile ("cab.wav");
    writeShortWav (cabinetFile, 300);
    auto& cabinet = processor->getCabinet();
    cabinet.setLeftExternalIR (cabinetFile);
    cabinet.waitUntilIdle();

    ASSERT_TRUE (presets.savePreset ("With Cab"));
    auto saved = juce::parseXML (userFile ("With Cab"));
    ASSERT_NE (saved, nullptr);
    ASSERT_NE (saved->getChildByName ("CustomIRs"), nullptr);
    EXPECT_EQ (saved->getChildByName ("CustomIRs")->getStringAttribute ("LeftIR"), cabinetFile.getFullPathName());

    cabinet.setLeftExternalIR (juce::String());
    EXPECT_TRUE (presets.loadPreset ("With Cab"));
    EXPECT_EQ (cabinet.getLeftExternalIR(), cabinetFile.getFullPathName());
    EXPECT_FALSE (processor->getValueTreeState().state.getChildWithName ("CustomIRs").isValid());

    EXPECT_TRUE (presets.loadPreset ("Default"));
    EXPECT_EQ (cabinet.getLeftExternalIR(), cabinetFile.getFullPathName());
    EXPECT_EQ (cabinet.getRightExternalIR(), "");
    cabinet.waitUntilIdle();
}

TEST (PresetFolder, IsAWritableFolderOfTheUser)
{
    const auto folder = Service::PresetManager::getDefaultPresetsDirectory();
    EXPECT_EQ (folder.getFileName(), "Vantor");
    EXPECT_EQ (folder.getParentDirectory().getFileName(), "Quillon Audio");
#if ! JUCE_WINDOWS
    EXPECT_TRUE (folder.isAChildOf (juce::File::getSpecialLocation (juce::File::userHomeDirectory)));
#endif

    MainAudioProcessor processor; // creates the folder
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_TRUE (folder.hasWriteAccess());
}

namespace
{
struct RenderRun
{
    int exitCode = 0;
    std::string err;
};

RenderRun render (const juce::StringArray& arguments)
{
    std::ostringstream out, err;
    RenderRun run;
    run.exitCode = Vantor::Cli::runRenderer (arguments, out, err);
    run.err = err.str();
    return run;
}
} // namespace

TEST (PresetRendering, EveryBuiltInPresetRendersByName)
{
    TestSupport::TemporaryFolder temp;
    const auto input = temp.folder.getChildFile ("in.wav");
    const auto output = temp.folder.getChildFile ("out.wav");
    writeShortWav (input, 2400);

    auto names = Service::PresetManager::getFactoryPresets();
    names.addArray (Service::PresetManager::getArtistPresets());
    for (const auto& name : names)
    {
        const auto run = render ({ "--preset", name, input.getFullPathName(), output.getFullPathName() });
        EXPECT_EQ (run.exitCode, 0) << name << ": " << run.err;
        const auto audio = readWav (output);
        EXPECT_EQ (audio.getNumSamples(), 2400) << name;
        EXPECT_TRUE (TestSupport::allFinite (audio)) << name;
    }

    const auto unknown = render ({ "--preset", "default", input.getFullPathName(), output.getFullPathName() });
    EXPECT_NE (unknown.exitCode, 0);
    EXPECT_NE (unknown.err.find ("unknown preset 'default'"), std::string::npos) << unknown.err;
}

TEST (PresetRendering, UserPresetsLoadAndSettingsApplyAfterThem)
{
    TestSupport::TemporaryFolder temp;
    const auto input = temp.folder.getChildFile ("in.wav");
    const auto output = temp.folder.getChildFile ("out.wav");
    writeShortWav (input, 4800);

    // Saved where the renderer looks: the default user preset folder.
    const auto folder = Service::PresetManager::getDefaultPresetsDirectory();
    {
        MainAudioProcessor author;
        TestSupport::setParameter (author, "pluginEnabled", 0.0f);
        ASSERT_TRUE (author.getPresetManager().savePreset ("Render Bypass Check"));
    }
    const auto bypassFile = folder.getChildFile ("Render Bypass Check.preset");
    const auto brokenFile = folder.getChildFile ("Render Broken Check.preset");
    ASSERT_TRUE (brokenFile.replaceWithText ("<state><PARAM"));

    // The preset switches processing off: the output is the input.
    auto run = render ({ "--preset", "Render Bypass Check", input.getFullPathName(), output.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto dry = readWav (input);
    auto rendered = readWav (output);
    ASSERT_EQ (rendered.getNumSamples(), dry.getNumSamples());
    for (int i = 0; i < dry.getNumSamples(); ++i)
        ASSERT_EQ (rendered.getSample (0, i), dry.getSample (0, i)) << i;

    // --set comes after the preset and switches it back on.
    run = render ({ "--preset", "Render Bypass Check", "--set", "pluginEnabled=on", input.getFullPathName(),
                    output.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    rendered = readWav (output);
    float difference = 0.0f;
    for (int i = 0; i < dry.getNumSamples(); ++i)
        difference = juce::jmax (difference, std::abs (rendered.getSample (0, i) - dry.getSample (0, i)));
    EXPECT_GT (difference, 1.0e-3f);

    run = render ({ "--preset", "Render Broken Check", input.getFullPathName(), output.getFullPathName() });
    EXPECT_NE (run.exitCode, 0);
    EXPECT_NE (run.err.find ("cannot read preset 'Render Broken Check'"), std::string::npos) << run.err;

    bypassFile.deleteFile();
    brokenFile.deleteFile();
}
