#include "GuiTestHelpers.h"
#include "gui/MainEditor.h"
#include "support/TestSupport.h"

using namespace Gui;

namespace
{
struct EditorFixture : ::testing::Test
{
    EditorFixture()
    {
        processor->getPresetManager().setPresetsDirectory (presetFolder.folder);
        auto scripted = std::make_unique<GuiTest::ScriptedFileDialogs>();
        dialogs = scripted.get();
        editor = std::make_unique<MainEditor> (*processor, std::move (scripted));
    }

    SimpleFilmstripToggleButton& button (MainEditor::PageButton which) { return editor->getPageButton (which); }

    int currentPage() { return editor->getPages().getCurrentTabIndex(); }

    std::vector<MainEditor::PageButton> selectedButtons()
    {
        std::vector<MainEditor::PageButton> selected;
        for (int i = 0; i < MainEditor::numPageButtons; ++i)
            if (button ((MainEditor::PageButton) i).getToggleState())
                selected.push_back ((MainEditor::PageButton) i);
        return selected;
    }

    TestSupport::TemporaryFolder presetFolder;
    std::unique_ptr<MainAudioProcessor> processor = TestSupport::makePreparedProcessor (2, 2);
    GuiTest::ScriptedFileDialogs* dialogs = nullptr;
    std::unique_ptr<MainEditor> editor;
};

using Rect = juce::Rectangle<int>;

struct LayoutCase
{
    int width, height;
    Rect logo, version, input, stereo, output;
    int firstButtonX;
    Rect presetPanel;
};
} // namespace

using Editor = EditorFixture;

TEST_F (Editor, OpensAtItsDefaultSizeAndOnlyAcceptsSizesOfAspectTwo)
{
    EXPECT_EQ (editor->getWidth(), 1300);
    EXPECT_EQ (editor->getHeight(), 650);
    EXPECT_TRUE (editor->isResizable());

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 1200);
    EXPECT_EQ (constrainer->getMinimumHeight(), 600);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2200);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1100);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 2.0);

    for (const auto proposal : { Rect (0, 0, 3000, 1200), Rect (0, 0, 1000, 450), Rect (0, 0, 1700, 700) })
    {
        auto bounds = proposal;
        constrainer->checkBounds (bounds, editor->getBounds(), {}, false, false, true, true);
        EXPECT_EQ (bounds.getWidth(), 2 * bounds.getHeight()) << proposal.toString();
        EXPECT_GE (bounds.getWidth(), 1200);
        EXPECT_LE (bounds.getWidth(), 2200);
    }
}

TEST_F (Editor, LayoutAtDefaultMinimumAndMaximumSize)
{
    const LayoutCase cases[] = {
        { 1300, 650, { 1105, 552, 175, 87 }, { 1105, 592, 175, 87 }, { 10, 10, 90, 260 }, { 10, 290, 80, 80 },
          { 1200, 10, 90, 260 }, 522, { 778, 20, 400, 44 } },
        { 1200, 600, { 1005, 502, 175, 87 }, { 1005, 542, 175, 87 }, { 10, 10, 90, 240 }, { 10, 270, 80, 80 },
          { 1100, 10, 90, 240 }, 472, { 728, 20, 400, 44 } },
        { 2200, 1100, { 2005, 1002, 175, 87 }, { 2005, 1042, 175, 87 }, { 10, 10, 90, 440 }, { 10, 470, 80, 80 },
          { 2100, 10, 90, 440 }, 972, { 1228, 20, 400, 44 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        editor->setSize (c.width, c.height);
        EXPECT_EQ (editor->getLogo().getBounds(), c.logo);
        EXPECT_EQ (editor->getVersion().getBounds(), c.version);
        EXPECT_EQ (editor->getInputLevels().getBounds(), c.input);
        EXPECT_EQ (editor->getStereoSwitch().getBounds(), c.stereo);
        EXPECT_EQ (editor->getOutputLevels().getBounds(), c.output);
        EXPECT_EQ (editor->getPages().getBounds(), Rect (0, 0, c.width, c.height));
        EXPECT_EQ (editor->getPresetPanel().getBounds(), c.presetPanel);

        for (int i = 0; i < MainEditor::numPageButtons; ++i)
            EXPECT_EQ (button ((MainEditor::PageButton) i).getBounds(), Rect (c.firstButtonX + 64 * i, 20, 44, 44));

        // Every page fills the editor; the base class's tab bar never shows.
        EXPECT_EQ (editor->getPages().getAmpScene().getBounds(), Rect (0, 0, c.width, c.height));
        EXPECT_FALSE (editor->getPages().getTabbedButtonBar().isShowing());
    }
}

TEST_F (Editor, ChildrenStackFromPagesAtTheBackToVersionAtTheFront)
{
    const std::vector<juce::Component*> expected {
        &editor->getPages(),         &editor->getInputLevels(),
        &editor->getStereoSwitch(),  &editor->getOutputLevels(),
        &button (MainEditor::pedalsButton), &button (MainEditor::ampButton),
        &button (MainEditor::eqButton),     &button (MainEditor::cabinetButton),
        &editor->getPresetPanel(),   &editor->getLogo(),
        &editor->getVersion(),
    };

    int previous = -1;
    for (auto* child : expected)
    {
        const auto index = editor->getIndexOfChildComponent (child);
        EXPECT_GT (index, previous);
        EXPECT_TRUE (child->isVisible());
        previous = index;
    }
}

TEST_F (Editor, PageButtonsSelectTheirPageAndExactlyOneStaysSelected)
{
    EXPECT_EQ (currentPage(), TabbedContainerComponent::ampPage);
    EXPECT_EQ (selectedButtons(), std::vector<MainEditor::PageButton> { MainEditor::ampButton });

    struct Case
    {
        MainEditor::PageButton button;
        int page;
    };
    for (const auto& c : { Case { MainEditor::cabinetButton, TabbedContainerComponent::cabinetPage },
                           Case { MainEditor::pedalsButton, TabbedContainerComponent::pedalsPage },
                           Case { MainEditor::eqButton, TabbedContainerComponent::eqPage },
                           Case { MainEditor::eqButton, TabbedContainerComponent::eqPage },
                           Case { MainEditor::ampButton, TabbedContainerComponent::ampPage } })
    {
        button (c.button).mouseUp (GuiTest::leftClick (button (c.button)));
        EXPECT_EQ (currentPage(), c.page);
        EXPECT_EQ (selectedButtons(), std::vector<MainEditor::PageButton> { c.button });
        EXPECT_TRUE (editor->getPages().getTabContentComponent (c.page)->isVisible());
    }

    EXPECT_FALSE (editor->getPages().getCabinetScene().isVisible());
}

TEST_F (Editor, RightClickSwitchesTheSectionAndKeepsThePage)
{
    struct Case
    {
        MainEditor::PageButton button;
        const char* enableParameterId;
    };
    for (const auto& c : { Case { MainEditor::pedalsButton, "pedalsEnabled" }, Case { MainEditor::ampButton, "ampEnabled" },
                           Case { MainEditor::eqButton, "enabledEq" },
                           Case { MainEditor::cabinetButton, "irProcessingEnabled" } })
    {
        SCOPED_TRACE (c.enableParameterId);
        auto& pageButton = button (c.button);
        auto* parameter = processor->getValueTreeState().getParameter (c.enableParameterId);
        ASSERT_NE (parameter, nullptr);

        const auto wasOn = parameter->getValue() >= 0.5f;
        EXPECT_EQ (pageButton.isSectionEnabled(), wasOn);

        pageButton.mouseUp (GuiTest::rightClick (pageButton));
        GuiTest::runPendingMessages();
        EXPECT_EQ (parameter->getValue() >= 0.5f, ! wasOn);
        EXPECT_EQ (pageButton.isSectionEnabled(), ! wasOn);
        EXPECT_EQ (currentPage(), TabbedContainerComponent::ampPage);
        EXPECT_EQ (selectedButtons(), std::vector<MainEditor::PageButton> { MainEditor::ampButton });

        // A host change reaches the dimming too.
        parameter->setValueNotifyingHost (wasOn ? 1.0f : 0.0f);
        GuiTest::runPendingMessages();
        EXPECT_EQ (pageButton.isSectionEnabled(), wasOn);
    }
}

TEST_F (Editor, PresetPanelChangesMakeTheProcessorRereadItsParameters)
{
    TestSupport::settle (*processor, 2, 512, 1);
    ASSERT_FALSE (processor->haveParametersChanged());

    editor->getPresetPanel().refreshPresetList();
    EXPECT_TRUE (processor->haveParametersChanged());
}

TEST_F (Editor, MetersShowTheProcessorsLevels)
{
    TestSupport::settle (*processor, 2);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    buffer.clear();
    TestSupport::fillSine (buffer, 0, 1000.0, 48000.0, 1.0f);
    processor->processBlock (buffer, midi);

    // A full-scale sine reads about -3 dB RMS: 57/60 of the 120 pixel meter.
    auto& meter = editor->getInputLevels().getFirstMeter();
    ASSERT_EQ (meter.getHeight(), 120);
    const auto image = GuiTest::render (meter);
    EXPECT_EQ (image.getPixelAt (3, 119), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (3, 7), juce::Colours::white);
    EXPECT_NE (image.getPixelAt (3, 5), juce::Colours::white);
}

TEST_F (Editor, VersionTextAndStereoSwitch)
{
    EXPECT_EQ (VersionComponent::getText(), "Vantor 1.0.0");
    const auto stereoOn = processor->getMainParameters().isInStereo->get();
    EXPECT_EQ (editor->getStereoSwitch().getLabel().getText(), stereoOn ? "Stereo On" : "Stereo Off");
}

TEST_F (Editor, ASecondEditorReusesTheDecodedImages)
{
    MainEditor second (*processor, std::make_unique<GuiTest::ScriptedFileDialogs>());
    EXPECT_EQ (editor->getLogo().getImage().getPixelData(), second.getLogo().getImage().getPixelData());
    EXPECT_TRUE (editor->getLogo().getImage().isValid());
}

// Not a check: writes what the editor looks like, for people to look at.
// tools/render_editor.sh sets the folder.
TEST (EditorSnapshots, RenderAtThreeSizes)
{
    const auto folderName = juce::SystemStats::getEnvironmentVariable ("VANTOR_EDITOR_SNAPSHOT_DIR", {});
    if (folderName.isEmpty())
        GTEST_SKIP() << "set VANTOR_EDITOR_SNAPSHOT_DIR to write the pictures";

    const juce::File folder (folderName);
    folder.createDirectory();
    auto processor = TestSupport::makePreparedProcessor (2, 2);

    // Opening time, cold (images decoded) and warm (image cache hit).
    for (const auto* label : { "first", "second" })
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        MainEditor editor (*processor);
        const auto snapshot = GuiTest::render (editor);
        std::cout << "editor open + first paint (" << label << "): "
                  << juce::Time::getMillisecondCounterHiRes() - start << " ms" << std::endl;
    }

    MainEditor editor (*processor);
    for (const auto size : { Rect (0, 0, 1300, 650), Rect (0, 0, 1200, 600), Rect (0, 0, 2200, 1100) })
    {
        editor.setSize (size.getWidth(), size.getHeight());
        const auto file = folder.getChildFile ("editor_" + juce::String (size.getWidth()) + "x"
                                               + juce::String (size.getHeight()) + ".png");
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (GuiTest::render (editor), stream));
    }
}

namespace
{
// Sees the icon a document window hands its title bar when drawn.
struct TitleBarIconSpy : juce::LookAndFeel_V4
{
    void drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h, int titleSpaceX,
                                     int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override
    {
        seenIcon = icon != nullptr ? *icon : juce::Image();
        LookAndFeel_V4::drawDocumentWindowTitleBar (window, g, w, h, titleSpaceX, titleSpaceW, icon, drawTitleTextOnLeft);
    }

    juce::Image seenIcon;
};
} // namespace

TEST (EditorWindow, TheStandaloneWindowShowsTheProgramIconAndAHostsWindowIsLeftAlone)
{
    for (const auto wrapper : { juce::AudioProcessor::wrapperType_Standalone, juce::AudioProcessor::wrapperType_VST3 })
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
        MainAudioProcessor processor;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        TitleBarIconSpy spy;
        {
            juce::DocumentWindow window ("Vantor", juce::Colours::black, juce::DocumentWindow::allButtons, false);
            window.setLookAndFeel (&spy);
            window.setUsingNativeTitleBar (false);
            auto editor = std::make_unique<MainEditor> (processor, std::make_unique<GuiTest::ScriptedFileDialogs>());
            window.setContentNonOwned (editor.get(), true);
            window.createComponentSnapshot (window.getLocalBounds());
            window.clearContentComponent();
            window.setLookAndFeel (nullptr);
        }

        if (wrapper == juce::AudioProcessor::wrapperType_Standalone)
        {
            ASSERT_TRUE (spy.seenIcon.isValid());
            EXPECT_EQ (spy.seenIcon.getWidth(), 64);
            EXPECT_EQ (spy.seenIcon.getHeight(), 64);
        }
        else
        {
            EXPECT_FALSE (spy.seenIcon.isValid()) << "a host's window is not ours to decorate";
        }
    }
}
