// Every text on the pages fits where it is drawn, at the smallest, the
// default, a middle and the largest editor size: no value, name or button
// text is cut or squeezed, and the texts grow with the editor.
#include "GuiTestHelpers.h"
#include "gui/MainEditor.h"
#include "support/TestSupport.h"

using namespace Gui;

namespace
{
const std::array<juce::Point<int>, 4> editorSizes { { { 1200, 600 }, { 1300, 650 }, { 1500, 750 }, { 2200, 1100 } } };

bool isShownIn (const juce::Component& component, const juce::Component& editor)
{
    for (auto* c = &component; c != nullptr && c != &editor; c = c->getParentComponent())
        if (! c->isVisible())
            return false;
    return true;
}

juce::String describe (const juce::Component& component)
{
    juce::String path;
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        path = juce::String (typeid (*c).name()).fromLastOccurrenceOf ("Gui", false, false) + "/" + path;
    return path;
}

struct Fit
{
    juce::String text;
    juce::Font font;
    juce::Rectangle<int> area;
    const juce::Component* component;
};

// What a label draws its text with, and into.
Fit fitOf (juce::Label& label, const juce::String& text)
{
    return { text, label.getLookAndFeel().getLabelFont (label),
             label.getBorderSize().subtractedFrom (label.getLocalBounds()), &label };
}

// The framework's text button leaves an indent at either end of its text.
Fit fitOf (juce::TextButton& button)
{
    const auto font = button.getLookAndFeel().getTextButtonFont (button, button.getHeight());
    const auto fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const auto indent = juce::jmin (fontHeight, 2 + juce::jmin (button.getWidth(), button.getHeight()) / 4);
    const auto yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    return { button.getButtonText(), font, button.getLocalBounds().reduced (indent, yIndent), &button };
}

// Every text on show outside the header's preset strip and its undo and A/B
// buttons (their text is drawn fitted, and tested with the header): labels,
// the value boxes of the sliders at the ends and middle of their ranges,
// text buttons.
std::vector<Fit> textsOnShow (juce::Component& editor, std::initializer_list<const juce::Component*> leaveOut)
{
    std::vector<Fit> fits;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (std::find (leaveOut.begin(), leaveOut.end(), child) != leaveOut.end() || ! isShownIn (*child, editor) || child->getBounds().isEmpty())
                continue;

            if (auto* slider = dynamic_cast<juce::Slider*> (child);
                slider != nullptr && slider->getTextBoxPosition() != juce::Slider::NoTextBox)
            {
                for (auto* part : slider->getChildren())
                    if (auto* box = dynamic_cast<juce::Label*> (part))
                        for (const auto value : { slider->getMinimum(), slider->getMaximum(),
                                                  (slider->getMinimum() + slider->getMaximum()) * 0.5 })
                            fits.push_back (fitOf (*box, slider->getTextFromValue (value)));
                continue;
            }

            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText().isNotEmpty())
                fits.push_back (fitOf (*label, label->getText()));
            else if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr)
                fits.push_back (fitOf (*button));

            visit (*child);
        }
    };
    visit (editor);
    return fits;
}

struct TextFitFixture : ::testing::Test
{
    TextFitFixture()
    {
        editor = std::make_unique<MainEditor> (*processor, std::make_unique<GuiTest::ScriptedFileDialogs>());
        GuiTest::runPendingMessages();
    }

    void showPage (int page)
    {
        auto& button = editor->getPageButton ((MainEditor::PageButton) page);
        button.mouseUp (GuiTest::leftClick (button));
        GuiTest::runPendingMessages();
    }

    std::unique_ptr<MainAudioProcessor> processor = TestSupport::makePreparedProcessor (2, 2);
    std::unique_ptr<MainEditor> editor;
};
} // namespace

using TextFit = TextFitFixture;

TEST_F (TextFit, NoTextOnAnyPageIsCutAtAnySize)
{
    // Notices and lamps that show only in some states, shown here too.
    TestSupport::setParameter (*processor, "pedalsEnabled", 0.0f);
    TestSupport::setParameter (*processor, "irProcessingEnabled", 0.0f);
    processor->getTuner().setMuted (true);
    editor->getMuteIndicator().followMute();
    GuiTest::runPendingMessages();

    for (const auto size : editorSizes)
    {
        editor->setSize (size.x, size.y);

        for (int page = 0; page < MainEditor::numPageButtons; ++page)
        {
            showPage (page);
            SCOPED_TRACE (size.toString() + " page " + juce::String (page));
            const auto fits = textsOnShow (*editor, { &editor->getPresetPanel(), &editor->getCompareAndUndo() });
            EXPECT_GT (fits.size(), 5u);

            for (const auto& fit : fits)
            {
                EXPECT_LE (fit.font.getStringWidthFloat (fit.text), (float) fit.area.getWidth() + 0.5f)
                    << "'" << fit.text << "' in " << fit.area.toString() << " " << describe (*fit.component);
                EXPECT_LE (fit.font.getHeight(), (float) fit.area.getHeight() + 2.0f)
                    << "'" << fit.text << "' in " << fit.area.toString() << " " << describe (*fit.component);
            }
        }
    }
}

TEST_F (TextFit, FaderTextsGrowWithTheEditor)
{
    auto& fader = editor->getPages().getEqScene().getEq().getSlider (0);
    editor->setSize (1300, 650);
    const auto atDefault = fader.getTextFont().getHeight();
    const auto nameAtDefault = fader.getLabel().getFont().getHeight();

    editor->setSize (2200, 1100);
    EXPECT_NEAR (fader.getTextFont().getHeight() / atDefault, 2200.0f / 1300.0f, 0.2f);
    EXPECT_NEAR (fader.getLabel().getFont().getHeight() / nameAtDefault, 2200.0f / 1300.0f, 0.2f);

    // The value box grows with it, so the larger text is not cut either.
    EXPECT_GT (fader.getKnob().getTextBoxHeight(), 25 * 2200 / 1300 - 2);
}

TEST_F (TextFit, NoticesThatShowInSomeStatesCoverNoControl)
{
    TestSupport::setParameter (*processor, "pedalsEnabled", 0.0f);
    TestSupport::setParameter (*processor, "irProcessingEnabled", 0.0f);
    processor->getTuner().setMuted (true);
    editor->getMuteIndicator().followMute();
    GuiTest::runPendingMessages();

    auto& pages = editor->getPages();
    const std::vector<std::pair<int, juce::Component*>> notices {
        { MainEditor::pedalsButton, &pages.getPedalsScene().getBoardOffNotice() },
        { MainEditor::cabinetButton, &pages.getCabinetScene().getCabinetOffNotice() },
        { MainEditor::ampButton, &editor->getMuteIndicator() },
        { MainEditor::eqButton, &editor->getMuteIndicator() },
    };

    for (const auto size : editorSizes)
    {
        editor->setSize (size.x, size.y);
        for (const auto& [page, notice] : notices)
        {
            showPage (page);
            SCOPED_TRACE (size.toString() + " page " + juce::String (page));
            ASSERT_TRUE (isShownIn (*notice, *editor));
            const auto area = editor->getLocalArea (notice, notice->getLocalBounds());
            EXPECT_TRUE (editor->getLocalBounds().contains (area));

            std::function<void (juce::Component&)> visit = [&] (juce::Component& parent)
            {
                for (auto* child : parent.getChildren())
                {
                    if (child == notice || ! isShownIn (*child, *editor))
                        continue;
                    if (dynamic_cast<juce::Button*> (child) != nullptr || dynamic_cast<juce::Slider*> (child) != nullptr
                        || dynamic_cast<juce::ComboBox*> (child) != nullptr)
                        EXPECT_FALSE (area.intersects (editor->getLocalArea (child, child->getLocalBounds())))
                            << describe (*child);
                    else
                        visit (*child);
                }
            };
            visit (*editor);
        }
    }
}
