// The corpus of hostile inputs tools/make_hostile_files.py makes (its
// MANIFEST.tsv says what each entry must do to each consumer), run through
// every consumer this test knows: the preset loader and the state restore.
// Each case ends with its stated outcome, the process alive, the audio
// finite and every entry of the corpus still there.
#include <sys/stat.h>

#include "core/BoundedFileReader.h"
#include "support/TestSupport.h"

namespace
{
struct ManifestRow
{
    juce::String name;
    std::map<juce::String, juce::String> outcomes; // by consumer column
};

std::vector<ManifestRow> readManifest (const juce::File& file)
{
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    lines.removeEmptyStrings();

    std::vector<ManifestRow> rows;
    if (lines.isEmpty())
        return rows;

    const auto columns = juce::StringArray::fromTokens (lines[0], "\t", {});
    for (int line = 1; line < lines.size(); ++line)
    {
        const auto cells = juce::StringArray::fromTokens (lines[line], "\t", {});
        ManifestRow row { cells[0], {} };
        for (int column = 1; column < columns.size(); ++column)
            row.outcomes[columns[column]] = cells[column];
        rows.push_back (row);
    }
    return rows;
}

// An entry is still there when its link or file is (a dangling link counts).
bool entryExists (const juce::File& entry)
{
    struct stat info {};
    return ::lstat (entry.getFullPathName().toRawUTF8(), &info) == 0;
}

bool playsFinite (MainProcessor& processor)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 2; ++block)
    {
        TestSupport::fillSine (buffer, 0, 110.0, 48000.0, 0.3f, block * 512);
        TestSupport::fillSine (buffer, 1, 110.0, 48000.0, 0.3f, block * 512);
        processor.processBlock (buffer, midi);
        if (! TestSupport::allFinite (buffer))
            return false;
    }
    return true;
}

bool parametersAreNormalised (MainProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        if (! (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f))
            return false;
    return true;
}

class HostileFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The corpus made fresh by the script, so the script is tested too.
        juce::ChildProcess script;
        const auto tool = juce::File (VANTOR_SOURCE_DIR).getChildFile ("tools/make_hostile_files.py");
        ASSERT_TRUE (script.start (juce::StringArray { "python3", tool.getFullPathName(), corpus.getFullPathName() }));
        ASSERT_TRUE (script.waitForProcessToFinish (120000));
        ASSERT_EQ (script.getExitCode(), 0u);
        rows = readManifest (corpus.getChildFile ("MANIFEST.tsv"));
        ASSERT_FALSE (rows.empty());
    }

    // What a consumer did: "applied" when the name it gives an applied
    // document became current, "refused" when nothing changed at all.
    juce::String observedOutcome (const juce::XmlElement& before, const juce::String& appliedName)
    {
        if (processor->getPresetManager().currentPreset.toString() == appliedName)
            return "applied";
        const auto after = TestSupport::getStateAsXml (*processor);
        return after != nullptr && after->isEquivalentTo (&before, false) ? "refused" : "changed without being applied";
    }

    void resetMarkers()
    {
        TestSupport::setParameter (*processor, "outputGain", 5.0f);
        processor->getPresetManager().currentPreset = juce::String ("Before");
    }

    TestSupport::TemporaryFolder temp;
    juce::File corpus = temp.folder.getChildFile ("corpus");
    std::vector<ManifestRow> rows;
    std::unique_ptr<MainAudioProcessor> processor = TestSupport::makePreparedProcessor (2, 2);
};
} // namespace

TEST_F (HostileFiles, EveryCaseHasItsOutcomeInEveryConsumer)
{
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name.toStdString());
        const auto entry = corpus.getChildFile (row.name);

        if (const auto expected = row.outcomes.at ("preset"); expected != "skip")
        {
            resetMarkers();
            const auto before = TestSupport::getStateAsXml (*processor);
            const auto loaded = processor->getPresetManager().loadPresetFile (entry);
            EXPECT_EQ (loaded, expected == "applied") << "as a preset file";
            // The loader names the current preset after the file.
            EXPECT_EQ (observedOutcome (*before, entry.getFileNameWithoutExtension()), expected) << "as a preset file";
            EXPECT_TRUE (parametersAreNormalised (*processor));
            EXPECT_TRUE (playsFinite (*processor));
        }

        if (const auto expected = row.outcomes.at ("state"); expected != "skip")
        {
            // The entry's bytes as the text of a host's state block.
            const auto content = Vantor::Files::readRegularFile (entry, 64 * 1024 * 1024);
            ASSERT_TRUE (content.has_value());
            juce::MemoryOutputStream block;
            block.writeInt (0x21324356);
            block.writeInt ((int) content->getSize());
            block.write (content->getData(), content->getSize());

            resetMarkers();
            const auto before = TestSupport::getStateAsXml (*processor);
            processor->setStateInformation (block.getData(), (int) block.getDataSize());
            // A restored document keeps its own presetName, "hostile" in the corpus.
            EXPECT_EQ (observedOutcome (*before, "hostile"), expected)
                << "as a state block";
            EXPECT_TRUE (parametersAreNormalised (*processor));
            EXPECT_TRUE (playsFinite (*processor));
        }
    }

    for (const auto& row : rows)
        EXPECT_TRUE (entryExists (corpus.getChildFile (row.name))) << row.name << " was lost";
}
