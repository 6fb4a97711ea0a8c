// The Faux-tin's model button on the pedal board: its menu loads a pedal
// model file through the editor's file dialog or goes back to the built-in
// model, the button names what plays, and a refused file shows the loader's
// reason while the pedal plays on.
#include "GuiTestHelpers.h"
#include "gui/MainEditor.h"
#include "support/TestSupport.h"
#include "UserModelSlotTestSupport.h"

using namespace Gui;

TEST (GuiPedalModel, TheButtonLoadsAModelAndShowsWhatPlaysOrWhyNot)
{
    auto processor = TestSupport::makePreparedProcessor (2, 2);
    auto scripted = std::make_unique<GuiTest::ScriptedFileDialogs>();
    auto& dialogs = *scripted;
    MainEditor editor (*processor, std::move (scripted));
    GuiTest::runPendingMessages();
    auto& control = editor.getPages().getPedalsScene().getTS808Model();
    auto& slot = processor->getPedals().getTS808().getModelSlot();
    EXPECT_EQ (control.getButton().getButtonText(), PedalModelButton::builtInText);

    TestSupport::TemporaryFolder temp;
    const auto good = UserModelSlotTesting::writeModel (temp.folder, "lstm-1x24");
    const auto broken = temp.folder.getChildFile ("broken.nam");
    broken.replaceWithText ("{ \"version\": \"0.5.4\" }");

    // Each step: a menu item, the file the dialog answers with (none: no
    // dialog), then what the button shows and whether the strip speaks.
    struct Step { int item; juce::File answer; juce::String shown; bool complains; };
    const auto goodName = juce::String ("lstm-1x24");
    const Step steps[] = {
        { PedalModelButton::loadItem, good, goodName, false },
        { PedalModelButton::loadItem, broken, goodName, true },
        { PedalModelButton::loadItem, juce::File(), goodName, false },
        { PedalModelButton::builtInItem, juce::File(), PedalModelButton::builtInText, false },
    };
    for (const auto& step : steps)
    {
        control.getMessageStrip().dismiss();
        control.choose (step.item);
        if (step.item == PedalModelButton::loadItem)
        {
            ASSERT_EQ (dialogs.requests.size(), 1u);
            EXPECT_EQ (dialogs.requests.back().title, PedalModelButton::dialogTitle);
            dialogs.answer (step.answer);
        }
        ASSERT_TRUE (slot.waitUntilIdle());
        control.refresh();
        const auto status = slot.getLoader().getStatus();
        const auto shown = status.playsBuiltIn() || status.name.isEmpty() ? step.shown : status.name;
        EXPECT_EQ (control.getButton().getButtonText(), shown) << step.shown;
        EXPECT_EQ (control.getMessageStrip().isVisible(), step.complains) << step.shown;
        if (step.complains)
        {
            EXPECT_EQ (control.getMessageStrip().getText(), status.problem);
        }
    }
}
