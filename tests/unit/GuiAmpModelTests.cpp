// The Amp page's model selector: its arrows step through the model files of a
// folder, the built-in model stays reachable, a dropped file loads, and what
// it shows is always what the amp's loader says plays (a file that fails
// leaves the old model shown, with the loader's reason).
#include "GuiTestHelpers.h"
#include "gui/MainEditor.h"
#include "gui/ModelSelection.h"
#include "support/TestSupport.h"
#include "support/UserModelCases.h"

using namespace Gui;

namespace
{
// A small model file with the metadata a capture tool writes.
juce::File writeModel (const juce::File& folder, const juce::String& fileName, const juce::String& modelName = {})
{
    auto document = UserModelCases::document ("nano");
    if (modelName.isNotEmpty())
        document["metadata"] = { { "name", modelName.toStdString() },
                                 { "gear_make", "Marsh" },
                                 { "gear_model", "JV 800" },
                                 { "modeled_by", "Ana" } };
    const auto file = folder.getChildFile (fileName);
    file.replaceWithText (document.dump());
    return file;
}

TEST (ModelSelection, ArrowsStepThroughTheModelFilesOfAFolder)
{
    TestSupport::TemporaryFolder temp;
    const auto& folder = temp.folder;
    for (const auto* name : { "b.json", "a.nam", "Lead 10.nam", "Lead 2.NAM" })
        folder.getChildFile (name).replaceWithText ("{}");
    folder.getChildFile ("notes.txt").replaceWithText ("not a model");
    folder.getChildFile ("c.wav").replaceWithText ("not a model");
    folder.getChildFile ("folder.nam").createDirectory();
    const auto path = [&folder] (const char* name) { return name[0] == 0 ? juce::String() : folder.getChildFile (name).getFullPathName(); };

    struct Case
    {
        const char* what;
        const char* from; // empty: the built-in model plays
        int direction;
        const char* expected;
    };
    const Case cases[] = {
        { "next by name", "a.nam", 1, "b.json" },
        { "numbers as a person reads them", "Lead 2.NAM", 1, "Lead 10.nam" },
        { "past the last wraps to the first", "Lead 10.nam", 1, "a.nam" },
        { "before the first wraps to the last", "a.nam", -1, "Lead 10.nam" },
        { "other files and folders are skipped", "b.json", 1, "Lead 2.NAM" },
        { "from a file that has gone, on from its place", "aa.nam", 1, "b.json" },
        { "back from a file that has gone", "aa.nam", -1, "a.nam" },
        { "from the built-in model to the first", "", 1, "a.nam" },
        { "back from the built-in model to the last", "", -1, "Lead 10.nam" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ModelSelection::step (path (c.from), folder, c.direction), path (c.expected)) << c.what;

    EXPECT_EQ (ModelSelection::step ({}, folder.getChildFile ("missing"), 1), juce::String()) << "no folder: nowhere to go";
    EXPECT_EQ (ModelSelection::modelFilesIn (folder).size(), 4);
}

struct AmpPageFixture : ::testing::Test
{
    AmpPageFixture()
    {
        auto scripted = std::make_unique<GuiTest::ScriptedFileDialogs>();
        dialogs = scripted.get();
        editor = std::make_unique<MainEditor> (*processor, std::move (scripted));
        GuiTest::runPendingMessages();
    }

    AmpSceneComponent& scene() { return editor->getPages().getAmpScene(); }
    AmpModelSelector& selector() { return scene().getModelSelector(); }

    // The worker done, the selector polled as its timer would.
    void settle()
    {
        ASSERT_TRUE (processor->getAmp().waitForUserModel());
        selector().refresh();
    }

    juce::String playing() { return processor->getAmp().getUserModelStatus().path; }

    TestSupport::TemporaryFolder temp;
    std::unique_ptr<MainAudioProcessor> processor = TestSupport::makePreparedProcessor (1, 2);
    GuiTest::ScriptedFileDialogs* dialogs = nullptr;
    std::unique_ptr<MainEditor> editor;
};

TEST_F (AmpPageFixture, ShowsWhatPlaysAndKeepsTheOldModelWhenAFileFails)
{
    EXPECT_EQ (selector().getShownName(), ModelSelection::builtInName);

    const auto good = writeModel (temp.folder, "good.nam", "Crunch Channel");
    selector().load (good.getFullPathName());
    settle();
    EXPECT_EQ (playing(), good.getFullPathName());
    EXPECT_EQ (selector().getShownName(), "Crunch Channel");
    EXPECT_EQ (selector().getShownDetail(), "Marsh JV 800 - by Ana");

    const auto bad = temp.folder.getChildFile ("broken.nam");
    bad.replaceWithText ("{ \"architecture\": ");
    selector().load (bad.getFullPathName());
    settle();
    EXPECT_EQ (playing(), good.getFullPathName()) << "the old model keeps playing";
    EXPECT_EQ (selector().getShownName(), "Crunch Channel");
    EXPECT_TRUE (selector().getMessage().isVisible());
    EXPECT_TRUE (selector().getMessage().getText().contains ("\"broken.nam\" could not be used"))
        << selector().getMessage().getText();

    // The next arrow goes on from the file that failed, not back to it.
    const auto after = writeModel (temp.folder, "c.nam");
    selector().step (1);
    settle();
    EXPECT_EQ (playing(), after.getFullPathName());
}

TEST_F (AmpPageFixture, TheMenuReachesTheBuiltInModelAndTheFileDialog)
{
    const auto file = writeModel (temp.folder, "a.nam", "Clean");
    selector().menuItemChosen (AmpModelSelector::loadFileItem);
    ASSERT_EQ (dialogs->requests.size(), 1u);
    EXPECT_EQ (dialogs->requests.back().pattern, ModelSelection::filePattern);
    dialogs->answer (file);
    settle();
    EXPECT_EQ (selector().getShownName(), "Clean");

    // Cancelling the dialog changes nothing.
    selector().menuItemChosen (AmpModelSelector::loadFileItem);
    dialogs->answer ({});
    settle();
    EXPECT_EQ (playing(), file.getFullPathName());

    selector().menuItemChosen (AmpModelSelector::builtInItem);
    settle();
    EXPECT_TRUE (processor->getAmp().getUserModelStatus().playsBuiltIn());
    EXPECT_EQ (selector().getShownName(), ModelSelection::builtInName);

    // The folder stays in the menu, and the arrows lead back into it.
    const auto menu = selector().makeMenu();
    EXPECT_EQ (menu.getNumItems(), 4) << "Built-in, Load model..., the folder's heading and its file";
    selector().step (1);
    settle();
    EXPECT_EQ (playing(), file.getFullPathName());
}

TEST_F (AmpPageFixture, AModelFileDroppedOnThePageLoads)
{
    const auto file = writeModel (temp.folder, "dropped.nam", "Dropped");
    EXPECT_FALSE (scene().isInterestedInFileDrag ({ temp.folder.getChildFile ("take.wav").getFullPathName() }));
    EXPECT_FALSE (scene().isInterestedInFileDrag ({ file.getFullPathName(), file.getFullPathName() }));
    ASSERT_TRUE (scene().isInterestedInFileDrag ({ file.getFullPathName() }));

    scene().filesDropped ({ file.getFullPathName() }, 10, 10);
    settle();
    EXPECT_EQ (playing(), file.getFullPathName());
    EXPECT_EQ (selector().getShownName(), "Dropped");
}
// A preset stores the amp model by path and content hash. Loaded again it
// plays that file; a file that has gone or changed plays the built-in amp,
// and the editor says which file (on the Amp page and in the header).
TEST_F (AmpPageFixture, PresetsStoreTheModelByPathAndHash)
{
    auto& presets = processor->getPresetManager();
    presets.setPresetsDirectory (temp.folder.getChildFile ("Presets"));

    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> change;
        const char* reason; // empty: the file plays
    };
    const Case cases[] = {
        { "unchanged", [] (const juce::File&) {}, "" },
        { "missing", [] (const juce::File& file) { file.deleteFile(); }, "could not be found" },
        { "changed", [] (const juce::File& file) { writeModel (file.getParentDirectory(), file.getFileName(), "Other"); },
          "has changed since" },
    };
    for (const auto& c : cases)
    {
        const auto file = writeModel (temp.folder, juce::String (c.what) + ".nam", "Crunch");
        selector().load (file.getFullPathName());
        settle();
        const auto hash = processor->getAmp().getUserModelStatus().hash;
        ASSERT_TRUE (presets.savePreset ("With model"));

        const auto stored = juce::parseXML (temp.folder.getChildFile ("Presets/With model.preset"));
        ASSERT_NE (stored, nullptr);
        const auto* element = stored->getChildByName (MainProcessor::ampModelTag);
        ASSERT_NE (element, nullptr) << c.what;
        EXPECT_EQ (element->getStringAttribute (MainProcessor::ampModelPathAttribute), file.getFullPathName());
        EXPECT_EQ (element->getStringAttribute (MainProcessor::ampModelHashAttribute), hash);

        // A factory preset has no model: the built-in amp plays.
        ASSERT_TRUE (presets.loadPreset (Service::PresetManager::getFactoryPresets()[0]));
        settle();
        EXPECT_TRUE (processor->getAmp().getUserModelStatus().playsBuiltIn()) << c.what;
        EXPECT_EQ (selector().getShownName(), ModelSelection::builtInName);

        c.change (file);
        selector().getMessage().dismiss();
        editor->getPresetPanel().getMessage().dismiss();
        ASSERT_TRUE (presets.loadPreset ("With model"));
        settle();
        const auto status = processor->getAmp().getUserModelStatus();
        const bool plays = juce::String (c.reason).isEmpty();
        EXPECT_EQ (status.path, plays ? file.getFullPathName() : juce::String()) << c.what;
        EXPECT_EQ (selector().getShownName(), plays ? "Crunch" : ModelSelection::builtInName) << c.what;
        for (auto* strip : { &selector().getMessage(), &editor->getPresetPanel().getMessage() })
        {
            EXPECT_EQ (strip->isVisible(), ! plays) << c.what;
            if (! plays)
            {
                EXPECT_TRUE (strip->getText().contains ("\"" + file.getFileName() + "\"")
                             && strip->getText().contains (c.reason))
                    << c.what << ": " << strip->getText();
            }
        }
        // A preset whose file could not be loaded is not edited by that;
        // another model (here the built-in one) is an edit.
        EXPECT_FALSE (presets.isCurrentPresetModified()) << c.what;
        selector().menuItemChosen (AmpModelSelector::builtInItem);
        EXPECT_TRUE (presets.isCurrentPresetModified()) << c.what;
        settle();
        presets.deletePreset ("With model");
    }
}
} // namespace
