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

namespace
{
// Whether the component and everything above it up to the editor is visible
// (the pages not on show are hidden by the tabbed container).
bool isVisibleIn (const juce::Component& component, const juce::Component& editor)
{
    for (auto* c = &component; c != nullptr && c != &editor; c = c->getParentComponent())
        if (! c->isVisible())
            return false;
    return true;
}

struct Control
{
    const juce::Component* component;
    Rect area;
    // A rotary knob is only its round face: its square's corners let clicks through.
    bool round;
};

bool overlap (const Control& a, const Control& b)
{
    if (! a.area.intersects (b.area))
        return false;

    const auto radius = [] (const Control& c) { return (float) juce::jmin (c.area.getWidth(), c.area.getHeight()) * 0.5f; };

    if (a.round && b.round)
        return a.area.getCentre().toFloat().getDistanceFrom (b.area.getCentre().toFloat()) < radius (a) + radius (b);

    if (a.round || b.round)
    {
        const auto& circle = a.round ? a : b;
        const auto& box = a.round ? b : a;
        const auto centre = circle.area.getCentre().toFloat();
        return box.area.toFloat().getConstrainedPoint (centre).getDistanceFrom (centre) < radius (circle);
    }

    return true;
}

// Everything a player can click, drag or turn that is on show, in editor
// coordinates. A control's own parts (a slider's text box, a combo's label)
// are not controls of their own.
std::vector<Control> visibleControls (juce::Component& editor)
{
    std::vector<Control> controls;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (! isVisibleIn (*child, editor) || child->getBounds().isEmpty())
                continue;

            auto* knob = dynamic_cast<FilmStripKnob*> (child);
            if (dynamic_cast<juce::Button*> (child) != nullptr || dynamic_cast<juce::Slider*> (child) != nullptr
                || dynamic_cast<juce::ComboBox*> (child) != nullptr)
                controls.push_back ({ child, editor.getLocalArea (child, child->getLocalBounds()),
                                      knob != nullptr && knob->isRotary() });
            else
                visit (*child);
        }
    };
    visit (editor);
    return controls;
}

juce::String describe (const juce::Component& component)
{
    auto name = component.getName().isNotEmpty() ? component.getName() : component.getTitle();
    if (auto* button = dynamic_cast<const juce::Button*> (&component))
        name << " '" << button->getButtonText() << "'";
    return juce::String (typeid (component).name()) + " " + name;
}

const std::array<juce::Point<int>, 4> testedSizes { { { 1200, 600 }, { 1300, 650 }, { 1500, 750 }, { 2200, 1100 } } };
} // namespace

TEST_F (Editor, NoControlOverlapsAnotherOnAnyPageAtAnySize)
{
    for (const auto size : testedSizes)
    {
        editor->setSize (size.x, size.y);

        for (int page = 0; page < MainEditor::numPageButtons; ++page)
        {
            auto& pageButton = button ((MainEditor::PageButton) page);
            pageButton.mouseUp (GuiTest::leftClick (pageButton));
            SCOPED_TRACE (size.toString() + " page " + juce::String (page));

            const auto controls = visibleControls (*editor);
            EXPECT_GT (controls.size(), 20u);

            for (size_t i = 0; i < controls.size(); ++i)
            {
                const auto& a = controls[i];
                EXPECT_TRUE (editor->getLocalBounds().contains (a.area)) << describe (*a.component);

                for (size_t j = i + 1; j < controls.size(); ++j)
                    EXPECT_FALSE (overlap (a, controls[j]))
                        << describe (*a.component) << " " << a.area.toString() << " and "
                        << describe (*controls[j].component) << " " << controls[j].area.toString();
            }
        }
    }
}

TEST_F (Editor, HeaderScalesWithTheEditor)
{
    editor->setSize (1300, 650);
    std::vector<std::pair<juce::Component*, Rect>> atDefault;
    std::vector<juce::Component*> header { &editor->getHeaderStrip(),  &editor->getPresetPanel(),
                                           &editor->getInputLevels(),  &editor->getOutputLevels(),
                                           &editor->getStereoSwitch(), &editor->getLogo(),
                                           &editor->getVersion(),      &editor->getPresetPanel().getDeleteButton(),
                                           &editor->getPresetPanel().getPresetMenu(),
                                           &editor->getInputLevels().getFirstMeter() };
    for (int i = 0; i < MainEditor::numPageButtons; ++i)
        header.push_back (&button ((MainEditor::PageButton) i));

    for (auto* component : header)
        atDefault.emplace_back (component, editor->getLocalArea (component, component->getLocalBounds()));

    for (const auto size : testedSizes)
    {
        editor->setSize (size.x, size.y);
        const auto scale = (float) size.x / 1300.0f;
        SCOPED_TRACE (size.toString());

        for (const auto& [component, original] : atDefault)
        {
            const auto now = editor->getLocalArea (component, component->getLocalBounds());
            // Within two pixels of the default layout scaled: rounding at each level of nesting.
            EXPECT_NEAR (now.getX(), original.getX() * scale, 2.0f) << describe (*component);
            EXPECT_NEAR (now.getY(), original.getY() * scale, 2.0f) << describe (*component);
            EXPECT_NEAR (now.getWidth(), original.getWidth() * scale, 2.0f) << describe (*component);
            EXPECT_NEAR (now.getHeight(), original.getHeight() * scale, 2.0f) << describe (*component);
        }
    }

    // The header's texts grow with it.
    editor->setSize (2200, 1100);
    auto& deleteButton = editor->getPresetPanel().getDeleteButton();
    auto& lookAndFeel = deleteButton.getLookAndFeel();
    const auto bigFont = lookAndFeel.getTextButtonFont (deleteButton, deleteButton.getHeight()).getHeight();
    editor->setSize (1200, 600);
    const auto smallFont = lookAndFeel.getTextButtonFont (deleteButton, deleteButton.getHeight()).getHeight();
    EXPECT_NEAR (bigFont / smallFont, 2200.0f / 1200.0f, 0.15f);
}

TEST_F (Editor, PageButtonsExplainThemselves)
{
    for (int i = 0; i < MainEditor::numPageButtons; ++i)
        EXPECT_TRUE (button ((MainEditor::PageButton) i).getTooltip().contains ("right-click"));
}

TEST_F (Editor, ChildrenStackFromPagesAtTheBackToVersionAtTheFront)
{
    const std::vector<juce::Component*> expected {
        &editor->getPages(),         &editor->getHeaderStrip(),   &editor->getInputLevels(),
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

    // A full-scale sine reads about -3 dB RMS: the bar fills 57/60 of the meter.
    auto& meter = editor->getInputLevels().getFirstMeter();
    const auto height = meter.getHeight();
    const auto top = juce::roundToInt ((float) height * 3.0f / 60.0f);
    const auto image = GuiTest::render (meter);
    const auto x = meter.getWidth() / 2;
    EXPECT_GT (image.getPixelAt (x, height - 3).getBrightness(), 0.5f);
    EXPECT_GT (image.getPixelAt (x, top + 3).getBrightness(), 0.5f);
    EXPECT_LT (image.getPixelAt (x, top - 3).getBrightness(), 0.2f);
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

TEST_F (EditorFixture, AKnobAMidiControllerMovedShowsItsNewValueOncePublished)
{
    // The amp's master knob, wherever the editor puts it.
    std::function<ComponentWithParamMenu* (juce::Component&)> findMaster = [&findMaster] (juce::Component& parent) -> ComponentWithParamMenu*
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* control = dynamic_cast<ComponentWithParamMenu*> (child))
                if (control->getParameter().paramID == "master")
                    return control;
            if (auto* found = findMaster (*child))
                return found;
        }
        return nullptr;
    };
    auto* master = findMaster (*editor);
    ASSERT_NE (master, nullptr);
    juce::Slider* knob = nullptr;
    for (auto* child : master->getChildren())
        if (knob == nullptr)
            knob = dynamic_cast<juce::Slider*> (child);
    ASSERT_NE (knob, nullptr);

    processor->getMidiLearn().clear();
    ASSERT_TRUE (processor->getMidiLearn().assign ({ 1, 7, processor->getMidiLearnTarget (master->getParameter()),
                                                     MidiLearnMap::Mode::range, 0.0f, 1.0f }));
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), 0);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    processor->processBlock (buffer, midi);

    const auto top = (double) master->getParameter().convertFrom0to1 (1.0f);
    EXPECT_NE (knob->getValue(), top);
    // The plug-in's timer does this on the message thread.
    processor->publishMidiControlledValues();
    EXPECT_EQ (knob->getValue(), top);
}
