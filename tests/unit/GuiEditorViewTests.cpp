// What the standalone program keeps of the editor between starts.
#include "GuiTestHelpers.h"
#include "gui/EditorView.h"
#include "plugin/StandaloneWindow.h"
#include "support/TestSupport.h"

namespace
{
struct EditorViewFixture : ::testing::Test
{
    std::unique_ptr<Gui::MainEditor> openEditor()
    {
        return std::make_unique<Gui::MainEditor> (*processor, std::make_unique<GuiTest::ScriptedFileDialogs>());
    }

    TestSupport::TemporaryFolder presetFolder;
    std::unique_ptr<MainAudioProcessor> processor = std::make_unique<MainAudioProcessor>();
    juce::PropertySet settings;
};
} // namespace

using EditorView = EditorViewFixture;

TEST_F (EditorView, ANewEditorComesBackAtTheSizeAndPageItWasLeftAt)
{
    for (const auto page : { Gui::MainEditor::cabinetButton, Gui::MainEditor::pedalsButton, Gui::MainEditor::ampButton })
    {
        auto editor = openEditor();
        editor->setSize (1700, 850);
        editor->showPage (page);
        Gui::EditorView::store (*editor, settings);
        editor = nullptr;

        auto again = openEditor();
        EXPECT_EQ (again->getShownPage(), Gui::MainEditor::ampButton) << "a new editor opens on the amp";
        Gui::EditorView::restore (*again, settings);
        EXPECT_EQ (again->getWidth(), 1700);
        EXPECT_EQ (again->getHeight(), 850);
        EXPECT_EQ (again->getShownPage(), page);
        for (int other = 0; other < Gui::MainEditor::numPageButtons; ++other)
            EXPECT_EQ (again->getPageButton ((Gui::MainEditor::PageButton) other).getToggleState(), other == page);
    }
}

TEST_F (EditorView, SettingsTheEditorCannotTakeChangeNothingOrAreBroughtIntoItsLimits)
{
    struct Case
    {
        const char* width;
        const char* height;
        const char* page;
        int expectedWidth;
        Gui::MainEditor::PageButton expectedPage;
    };
    const Case cases[] = {
        { nullptr, nullptr, nullptr, 1300, Gui::MainEditor::ampButton },   // nothing stored yet
        { "5000", "900", "eq", 2200, Gui::MainEditor::eqButton },           // too large, wrong shape
        { "300", "100", "sideways", 1200, Gui::MainEditor::ampButton },     // too small, unknown page
        { "wide", "-3", "", 1300, Gui::MainEditor::ampButton },             // not numbers
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.width != nullptr ? testCase.width : "none");
        juce::PropertySet stored;
        if (testCase.width != nullptr)
        {
            stored.setValue (Gui::EditorView::widthKey, testCase.width);
            stored.setValue (Gui::EditorView::heightKey, testCase.height);
            stored.setValue (Gui::EditorView::pageKey, testCase.page);
        }
        auto editor = openEditor();
        Gui::EditorView::restore (*editor, stored);
        EXPECT_EQ (editor->getWidth(), testCase.expectedWidth);
        EXPECT_EQ (editor->getHeight(), testCase.expectedWidth / 2);
        EXPECT_EQ (editor->getShownPage(), testCase.expectedPage);
    }
}

TEST (StandaloneBanner, SaysHowToUnmuteInOneLineAtTheSmallestWindow)
{
    const juce::String text (StandaloneWindow::inputMutedText);
    EXPECT_TRUE (text.containsIgnoreCase ("headphones"));
    EXPECT_TRUE (text.contains ("Settings...")) << "names the banner's own button";
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    // The framework's banner: a label of its default font beside a 70-pixel
    // button, 5 pixels in from each edge, across the editor's width.
    const auto room = (float) (Gui::MainEditor::minimumWidth - 2 * 5 - 70);
    juce::Label label;
    EXPECT_LE (label.getFont().getStringWidthFloat (text), room - (float) label.getBorderSize().getLeftAndRight());
}
