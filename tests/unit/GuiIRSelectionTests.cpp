// The cabinet panel's choice without a window: which menu entry or file each
// arrow leads to, what a menu change asks the panel to do, and what the
// external entry reads.
#include "gui/IRSelection.h"
#include "support/TestSupport.h"

using Gui::IRSelection;

namespace
{
constexpr int lastBuiltIn = IRCatalogue::numBuiltIn - 1;

juce::String makeFile (const juce::File& folder, const char* name)
{
    const auto file = folder.getChildFile (name);
    EXPECT_TRUE (file.replaceWithText ("not audio; only its name matters here"));
    return file.getFullPathName();
}

// A folder of WAV files among other files, listed out of order on purpose.
struct FolderOfResponses : ::testing::Test
{
    FolderOfResponses()
    {
        for (const auto* name : { "cab 10.wav", "cab 2.wav", "cab 1.wav", ".hidden.wav", "notes.txt" })
            makeFile (temporary.folder, name);
    }

    juce::String path (const char* name) const { return temporary.folder.getChildFile (name).getFullPathName(); }

    TestSupport::TemporaryFolder temporary;
    IRSelection selection { IRCatalogue::defaultChoice };
};
} // namespace

TEST (IRSelection, ArrowsStepThroughTheBuiltInListAndWrapAround)
{
    struct Case { int direction; int shown; int expected; };
    const Case cases[] = {
        { +1, 0, 1 },
        { +1, 5, 6 },
        { +1, lastBuiltIn, 0 },
        { +1, -1, 0 },                                           // nothing shown yet
        { +1, IRCatalogue::externalPlaceholderChoice, IRCatalogue::loadExternalChoice },
        { +1, IRCatalogue::loadExternalChoice, 0 },
        { -1, 5, 4 },
        { -1, 0, lastBuiltIn },
        { -1, -1, lastBuiltIn },
        { -1, IRCatalogue::externalPlaceholderChoice, lastBuiltIn },
    };

    const IRSelection selection (IRCatalogue::defaultChoice);
    for (const auto& testCase : cases)
    {
        const auto step = selection.step (testCase.direction, testCase.shown);
        EXPECT_TRUE (step.file.isEmpty());
        EXPECT_EQ (step.choice, testCase.expected) << testCase.direction << " from " << testCase.shown;
    }
}

TEST (IRSelection, MenuChangesByPositionNotByText)
{
    struct Case { int choice; bool fromOutside; IRSelection::MenuAction expected; int lastBuiltInAfter; };
    const Case cases[] = {
        { -1, false, IRSelection::MenuAction::nothing, 3 },
        { 7, false, IRSelection::MenuAction::playBuiltIn, 7 },
        { 7, true, IRSelection::MenuAction::playBuiltIn, 7 },
        { lastBuiltIn, false, IRSelection::MenuAction::playBuiltIn, lastBuiltIn },
        { IRCatalogue::externalPlaceholderChoice, true, IRSelection::MenuAction::showStoredFile, 3 },
        { IRCatalogue::loadExternalChoice, true, IRSelection::MenuAction::showStoredFile, 3 },
        { IRCatalogue::externalPlaceholderChoice, false, IRSelection::MenuAction::askForFile, 3 },
        { IRCatalogue::loadExternalChoice, false, IRSelection::MenuAction::askForFile, 3 },
    };

    for (const auto& testCase : cases)
    {
        IRSelection selection (3);
        selection.showExternalFile ("C:\\IRs\\Elsewhere.wav");
        EXPECT_EQ (selection.menuChanged (testCase.choice, testCase.fromOutside), testCase.expected) << testCase.choice;
        EXPECT_EQ (selection.getLastBuiltInChoice(), testCase.lastBuiltInAfter) << testCase.choice;
        // Only a built-in choice lets the external file go.
        EXPECT_EQ (selection.showsExternalFile(), testCase.expected != IRSelection::MenuAction::playBuiltIn) << testCase.choice;
    }
}

TEST_F (FolderOfResponses, AnExternalFileListsTheVisibleWavFilesBesideItInNaturalOrder)
{
    selection.showExternalFile (path ("cab 2.wav"));

    EXPECT_EQ (selection.getSiblingFiles(), juce::StringArray (path ("cab 1.wav"), path ("cab 2.wav"), path ("cab 10.wav")));
    EXPECT_EQ (selection.getExternalEntryText(), "cab 2.wav");
    EXPECT_EQ (selection.step (+1, IRCatalogue::externalPlaceholderChoice).file, path ("cab 10.wav"));
    EXPECT_EQ (selection.step (-1, IRCatalogue::externalPlaceholderChoice).file, path ("cab 1.wav"));

    selection.showExternalFile (path ("cab 10.wav"));
    EXPECT_EQ (selection.step (+1, IRCatalogue::externalPlaceholderChoice).file, path ("cab 1.wav")) << "wraps around";
    EXPECT_EQ (selection.getLastBuiltInChoice(), IRCatalogue::defaultChoice) << "files leave the menu choice alone";
}

TEST_F (FolderOfResponses, AFileOfAnotherKindStepsAmongTheWavFiles)
{
    const auto aiff = makeFile (temporary.folder, "odd one.aiff");
    selection.showExternalFile (aiff);

    ASSERT_EQ (selection.getSiblingFiles().size(), 4);
    EXPECT_EQ (selection.getSiblingFiles()[3], aiff);
    EXPECT_EQ (selection.step (+1, IRCatalogue::externalPlaceholderChoice).file, path ("cab 1.wav"));
}

TEST_F (FolderOfResponses, ClearingTheFileGoesBackToTheMenu)
{
    selection.showExternalFile (path ("cab 1.wav"));
    selection.clearExternalFile();

    EXPECT_FALSE (selection.showsExternalFile());
    EXPECT_EQ (selection.getExternalEntryText(), IRSelection::placeholderText);
    EXPECT_EQ (selection.step (+1, 4).choice, 5);
}

TEST (IRSelection, APathFromAnotherPlatformIsShownButHasNothingToStepThrough)
{
    IRSelection selection (IRCatalogue::defaultChoice);
    selection.showExternalFile ("C:\\IRs\\My Cab.wav");

    EXPECT_EQ (selection.getExternalEntryText(), "My Cab.wav");
    EXPECT_TRUE (selection.getSiblingFiles().isEmpty());
    EXPECT_EQ (selection.step (+1, IRCatalogue::externalPlaceholderChoice).choice, IRCatalogue::loadExternalChoice);
}

TEST (IRSelection, AfterTheChooserTheChosenFileElseTheOneStillInUse)
{
    TestSupport::TemporaryFolder temporary;
    const auto inUse = makeFile (temporary.folder, "in use.wav");
    const auto chosen = makeFile (temporary.folder, "chosen.wav");
    const auto gone = temporary.folder.getChildFile ("gone.wav").getFullPathName();

    struct Case { juce::String chosen, stored, expected; };
    const Case cases[] = {
        { chosen, inUse, chosen },
        { chosen, {}, chosen },
        { {}, inUse, inUse },
        { {}, gone, {} },
        { {}, {}, {} },
    };

    for (const auto& testCase : cases)
        EXPECT_EQ (IRSelection::fileAfterChooser (testCase.chosen, testCase.stored), testCase.expected)
            << "chosen '" << testCase.chosen << "', stored '" << testCase.stored << "'";
}

TEST (IRSelection, ThePanelShowsWhatPlaysAndEachProblemOnce)
{
    IRSelection selection (IRCatalogue::defaultChoice);
    constexpr auto placeholder = IRCatalogue::externalPlaceholderChoice;
    constexpr auto load = IRCatalogue::loadExternalChoice;

    // In order: what the cabinet reports, the entry the menu shows, and what
    // the panel is told to do.
    struct Case
    {
        IRSelection::Playing playing;
        int shownChoice;
        bool showFile;
        int selectChoice;
        const char* message;
    };
    const Case cases[] = {
        { { "/irs/a.wav", -1, {}, 0 }, placeholder, true, -1, "" },
        // A refused file: the one that played stays shown, the reason once.
        { { "/irs/a.wav", -1, "The file \"t.wav\" could not be used: it is empty", 1 }, placeholder, true, -1,
          "The file \"t.wav\" could not be used: it is empty" },
        { { "/irs/a.wav", -1, "The file \"t.wav\" could not be used: it is empty", 1 }, placeholder, true, -1, "" },
        // The same file refused again is a new problem.
        { { "/irs/a.wav", -1, "The file \"t.wav\" could not be used: it is empty", 2 }, placeholder, true, -1,
          "The file \"t.wav\" could not be used: it is empty" },
        // A built-in plays while the menu is on an external entry: the menu moves to it.
        { { {}, 7, {}, 2 }, load, false, 7, "" },
        { { {}, 0, "The file \"gone.wav\" could not be used: it could not be found", 3 }, placeholder, false, 0,
          "The file \"gone.wav\" could not be used: it could not be found" },
        // The menu on another built-in has its own reload coming.
        { { {}, 7, {}, 3 }, 9, false, -1, "" },
        { { {}, 7, {}, 3 }, 7, false, -1, "" },
        // Nothing plays yet: nothing to show.
        { { {}, -1, {}, 3 }, -1, false, -1, "" },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& testCase = cases[i];
        SCOPED_TRACE (i);
        const auto shown = selection.showPlaying (testCase.playing, testCase.shownChoice);
        EXPECT_EQ (shown.showFile, testCase.showFile);
        EXPECT_EQ (shown.selectChoice, testCase.selectChoice);
        EXPECT_EQ (shown.message, testCase.message);
        if (testCase.showFile)
        {
            EXPECT_EQ (selection.getCurrentExternalPath(), testCase.playing.externalPath);
        }
        else if (IRCatalogue::isBuiltIn (testCase.playing.builtInChoice))
        {
            EXPECT_FALSE (selection.showsExternalFile());
            EXPECT_EQ (selection.getLastBuiltInChoice(), testCase.playing.builtInChoice);
        }
    }
}
