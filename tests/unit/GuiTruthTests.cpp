// The editor shows what plays: lamps and switches follow the switches that
// really decide (the pedal board's, the amp's, the output's mute), every
// readout speaks the scale printed around its knob or its unit, and the
// controls move as a player expects (fine Shift-drag, round wheel steps,
// quick clicks on the tuner's arrows).
#include "GuiTestHelpers.h"
#include "gui/MainEditor.h"
#include "processor/TunerTap.h"
#include "stages/amp/GateStage.h"
#include "support/TestSupport.h"

using namespace Gui;

namespace
{
struct TruthFixture : ::testing::Test
{
    TruthFixture()
    {
        editor = std::make_unique<MainEditor> (*processor, std::make_unique<GuiTest::ScriptedFileDialogs>());
        GuiTest::runPendingMessages();
    }

    void setParameter (const juce::String& id, float value)
    {
        TestSupport::setParameter (*processor, id, value);
        GuiTest::runPendingMessages();
    }

    float parameterValue (const juce::String& id)
    {
        auto* parameter = processor->getValueTreeState().getParameter (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    void showPage (MainEditor::PageButton which)
    {
        auto& button = editor->getPageButton (which);
        button.mouseUp (GuiTest::leftClick (button));
        GuiTest::runPendingMessages();
    }

    void press (juce::Component& footswitch)
    {
        footswitch.mouseDown (GuiTest::leftClick (footswitch));
        footswitch.mouseUp (GuiTest::leftClick (footswitch));
        GuiTest::runPendingMessages();
    }

    TabbedContainerComponent& pages() { return editor->getPages(); }

    std::unique_ptr<MainAudioProcessor> processor = TestSupport::makePreparedProcessor (2, 2);
    std::unique_ptr<MainEditor> editor;
};

bool isShownIn (const juce::Component& component, const juce::Component& editor)
{
    for (auto* c = &component; c != nullptr && c != &editor; c = c->getParentComponent())
        if (! c->isVisible())
            return false;
    return true;
}

// Mouse events a few milliseconds apart, as a real mouse gives them.
struct MouseScript
{
    juce::MouseEvent at (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods)
    {
        time += juce::RelativeTime::milliseconds (15);
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                                 &component, time, position, time, 1, false);
    }

    juce::Time time = juce::Time::getCurrentTime();
};

juce::MouseWheelDetails notch (float direction)
{
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.2f * direction;
    return wheel;
}

const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys leftWithShift (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
} // namespace

//==============================================================================
using EditorTruth = TruthFixture;

TEST_F (EditorTruth, PedalsGoDarkAndRestWhileTheBoardIsOff)
{
    setParameter ("pluginEnabledTS808", 1.0f);
    auto& scene = pages().getPedalsScene();
    auto& ts808 = scene.getTS808();
    ASSERT_TRUE (ts808.getBody().isShowingSwitchedOn());
    EXPECT_FALSE (scene.getBoardOffNotice().isVisible());

    // The board switched off as the page button's right click does.
    auto& boardButton = editor->getPageButton (MainEditor::pedalsButton);
    boardButton.mouseUp (GuiTest::rightClick (boardButton));
    GuiTest::runPendingMessages();
    ASSERT_LT (parameterValue ("pedalsEnabled"), 0.5f);

    for (auto* pedal : std::initializer_list<juce::Component*> { &scene.getTweaker(), &ts808, &scene.getHowler() })
        EXPECT_FALSE (pedal->isEnabled()) << "switches and knobs rest";
    EXPECT_FALSE (ts808.getBody().isShowingSwitchedOn()) << "a pedal on a dead board has a dark lamp";
    EXPECT_FALSE (scene.getTweaker().getBody().isShowingSwitchedOn());
    EXPECT_TRUE (scene.getBoardOffNotice().isVisible());

    // The pedal's own switch still changes (a preset, the host), but its lamp stays dark.
    setParameter ("pluginEnabledHowler", 1.0f);
    EXPECT_FALSE (scene.getHowler().getBody().isShowingSwitchedOn());

    // The notice switches the board back on, and the lamps say what each pedal does.
    scene.getBoardOffNotice().triggerClick();
    GuiTest::runPendingMessages();
    EXPECT_GE (parameterValue ("pedalsEnabled"), 0.5f);
    EXPECT_FALSE (scene.getBoardOffNotice().isVisible());
    EXPECT_TRUE (ts808.isEnabled());
    EXPECT_TRUE (ts808.getBody().isShowingSwitchedOn());
    EXPECT_TRUE (scene.getHowler().getBody().isShowingSwitchedOn());
    EXPECT_FALSE (scene.getTweaker().getBody().isShowingSwitchedOn());
}

TEST_F (EditorTruth, ANewEditorOnADeadBoardShowsItAtOnce)
{
    setParameter ("pluginEnabledTS808", 1.0f);
    setParameter ("pedalsEnabled", 0.0f);
    MainEditor second (*processor, std::make_unique<GuiTest::ScriptedFileDialogs>());
    auto& scene = second.getPages().getPedalsScene();
    EXPECT_FALSE (scene.getTS808().getBody().isShowingSwitchedOn());
    EXPECT_FALSE (scene.getTS808().isEnabled());
    EXPECT_TRUE (scene.getBoardOffNotice().isVisible());
}

TEST_F (EditorTruth, CabinetPanelsRestWhileTheCabinetIsOff)
{
    auto& scene = pages().getCabinetScene();
    EXPECT_FALSE (scene.getCabinetOffNotice().isVisible());

    auto& cabinetButton = editor->getPageButton (MainEditor::cabinetButton);
    cabinetButton.mouseUp (GuiTest::rightClick (cabinetButton));
    GuiTest::runPendingMessages();
    ASSERT_LT (parameterValue ("irProcessingEnabled"), 0.5f);

    for (auto* loader : { &scene.getLeftLoader(), &scene.getRightLoader() })
    {
        EXPECT_FALSE (loader->isEnabled()) << "its ON lamp no longer says the path plays";
        EXPECT_NEAR (loader->getAlpha(), CabinetSceneComponent::restingAlpha, 0.01f); // stored as a byte
    }
    EXPECT_TRUE (scene.getCabinetOffNotice().isVisible());

    scene.getCabinetOffNotice().triggerClick();
    GuiTest::runPendingMessages();
    EXPECT_GE (parameterValue ("irProcessingEnabled"), 0.5f);
    EXPECT_TRUE (scene.getLeftLoader().isEnabled());
    EXPECT_FLOAT_EQ (scene.getRightLoader().getAlpha(), 1.0f);
    EXPECT_FALSE (scene.getCabinetOffNotice().isVisible());
}

TEST_F (EditorTruth, ActiveLampIsDarkWhileTheAmpIsOffAndIsNoButton)
{
    auto& scene = pages().getAmpScene();
    setParameter ("ampEnabled", 0.0f);
    scene.refreshGateLamp();
    EXPECT_EQ (scene.getLampShown(), AmpSceneComponent::Lamp::dark);

    setParameter ("ampEnabled", 1.0f);
    scene.refreshGateLamp();
    EXPECT_NE (scene.getLampShown(), AmpSceneComponent::Lamp::dark);

    // An indicator: it says what it shows and is no click target.
    EXPECT_TRUE (scene.getGateLamp().getTooltip().contains ("dark while the amp is off"));
    EXPECT_EQ (dynamic_cast<juce::Button*> (&scene.getGateLamp()), nullptr);
}

TEST_F (EditorTruth, PowerSwitchesTheAmpAndStandbyMutesTheOutput)
{
    auto& scene = pages().getAmpScene();
    auto& tuner = processor->getTuner();
    auto& power = scene.getPowerSwitch();
    auto& standby = scene.getStandbySwitch();
    EXPECT_FALSE (power.getBounds().intersects (standby.getBounds()));
    EXPECT_EQ (power.getRight(), standby.getX()) << "side by side over the power box";

    power.triggerClick();
    GuiTest::runPendingMessages();
    EXPECT_LT (parameterValue ("ampEnabled"), 0.5f);
    EXPECT_FALSE (tuner.isMuted()) << "power does not touch standby";

    standby.triggerClick();
    GuiTest::runPendingMessages();
    EXPECT_TRUE (tuner.isMuted());
    EXPECT_LT (parameterValue ("ampEnabled"), 0.5f) << "standby does not touch power";

    standby.triggerClick();
    GuiTest::runPendingMessages();
    EXPECT_FALSE (tuner.isMuted());
}

TEST_F (EditorTruth, MuteShowsOnEveryPageAndEverySwitchOnItAgrees)
{
    auto& tuner = processor->getTuner();
    auto& indicator = editor->getMuteIndicator();
    EXPECT_FALSE (isShownIn (indicator, *editor)) << "nothing to say while the sound plays";

    // Muted from the EQ page's switch.
    showPage (MainEditor::eqButton);
    pages().getEqScene().getTunerMute().triggerClick();
    GuiTest::runPendingMessages();
    ASSERT_TRUE (tuner.isMuted());
    // What the switches' timers do.
    indicator.followMute();

    for (const auto page : { MainEditor::ampButton, MainEditor::pedalsButton, MainEditor::eqButton, MainEditor::cabinetButton })
    {
        showPage (page);
        SCOPED_TRACE (page);
        EXPECT_TRUE (isShownIn (indicator, *editor));
        EXPECT_TRUE (indicator.getToggleState());
        EXPECT_FALSE (indicator.getBounds().intersects (editor->getOutputLevels().getBounds()));
        EXPECT_TRUE (editor->getLocalBounds().contains (indicator.getBounds()));
    }

    // The amp's standby says the same, and so does the EQ's switch after a change elsewhere.
    pages().getAmpScene().getStandbySwitch().followMute();
    EXPECT_TRUE (pages().getAmpScene().getStandbySwitch().getToggleState());

    indicator.triggerClick();
    GuiTest::runPendingMessages();
    EXPECT_FALSE (tuner.isMuted());
    pages().getEqScene().getTunerMute().followMute();
    EXPECT_FALSE (pages().getEqScene().getTunerMute().getToggleState());
    EXPECT_FALSE (isShownIn (indicator, *editor));
    EXPECT_TRUE (pages().getAmpScene().getStandbySwitch().getToggleState()) << "a timer tick behind";

    // A click flips the mute as it is, even on a switch a tick behind, and a
    // mute nobody can see is a fault: closing the editor lets the sound back in.
    pages().getAmpScene().getStandbySwitch().triggerClick();
    GuiTest::runPendingMessages();
    ASSERT_TRUE (tuner.isMuted());
    editor.reset();
    EXPECT_FALSE (tuner.isMuted());
}

TEST_F (EditorTruth, EveryReadoutSpeaksThePrintedScaleOrTheUnit)
{
    auto& amp = pages().getAmpScene();
    auto& pedals = pages().getPedalsScene();
    auto textOf = [] (juce::Slider& slider) { return slider.getTextFromValue (slider.getValue()); };

    struct Case
    {
        const char* parameterId;
        float value;
        std::function<juce::Slider&()> slider;
        juce::String text;
    };
    const auto ampKnob = [&amp] (AmpSceneComponent::Knob which) {
        return [&amp, which]() -> juce::Slider& { return amp.getKnob (which).getKnob(); };
    };
    const std::vector<Case> cases {
        // The amp's panel is printed 0 to 10 around every knob.
        { "bass", 0.0f, ampKnob (AmpSceneComponent::bassKnob), "Bass 5.0 (0.0 dB)" },
        { "bass", -12.0f, ampKnob (AmpSceneComponent::bassKnob), "Bass 0.0 (-12.0 dB)" },
        { "treble", 12.0f, ampKnob (AmpSceneComponent::trebleKnob), "Treble 10.0 (+12.0 dB)" },
        { "presence", 3.0f, ampKnob (AmpSceneComponent::presenceKnob), "Presence 6.3 (+3.0 dB)" },
        { "mid", -6.0f, ampKnob (AmpSceneComponent::midKnob), "Middle 2.5 (-6.0 dB)" },
        { "master", 20.0f, ampKnob (AmpSceneComponent::masterKnob), "Master 10.0 (+20.0 dB)" },
        { "master", 0.0f, ampKnob (AmpSceneComponent::masterKnob), "Master 5.0 (0.0 dB)" },
        { "preamp", 0.62f, ampKnob (AmpSceneComponent::preampKnob), "Pre-amp 6.2" },
        { "mixAssault", 30.0f, ampKnob (AmpSceneComponent::mixAssaultKnob), "Assault 3.0 (30 %)" },
        // The gate's threshold is the knob's mirror image.
        { "gateThreshold", -40.0f, ampKnob (AmpSceneComponent::gateThresholdKnob), "Gate 5.0 (threshold -40.0 dB)" },
        { "gateThreshold", -20.0f, ampKnob (AmpSceneComponent::gateThresholdKnob),
          "Gate 7.5 (threshold " + juce::String (GateStage::knobMinimumDb - -20.0f, 1) + " dB)" },
        // The pedals are printed with names only: their readouts are in the unit.
        { "gainTS808", 3.0f, [&pedals]() -> juce::Slider& { return pedals.getTS808().getLevelKnob().getKnob(); },
          "Level +3.0 dB" },
        { "toneTS808", -1.5f, [&pedals]() -> juce::Slider& { return pedals.getTS808().getToneKnob().getKnob(); },
          "Tone -1.5 dB" },
        { "overdriveTS808", 0.5f,
          [&pedals]() -> juce::Slider& { return pedals.getTS808().getOverdriveKnob().getKnob(); }, "Overdrive 5.0" },
        { "highMidTweaker", 4.0f,
          [&pedals]() -> juce::Slider& { return pedals.getTweaker().getKnob (TweakerComponent::highMidKnob).getKnob(); },
          "High Mid +4.0 dB" },
        { "levelTweaker", -2.5f,
          [&pedals]() -> juce::Slider& { return pedals.getTweaker().getKnob (TweakerComponent::levelKnob).getKnob(); },
          "Level -2.5 dB" },
        { "mixHowler", 40.0f, [&pedals]() -> juce::Slider& { return pedals.getHowler().getMixKnob().getSlider(); },
          "40 %" },
        // Faders, cabinet and level knobs have their name beside them.
        { "bandTwoEq", -15.0f, [this]() -> juce::Slider& { return pages().getEqScene().getEq().getSlider (1).getKnob(); },
          "-15.0 dB" },
        { "leftImpulseResponseLevel", -6.0f,
          [this]() -> juce::Slider& { return pages().getCabinetScene().getLeftLoader().getLevelKnob().getSlider(); },
          "-6.0 dB" },
        { "outputGainUi", 1.5f, [this]() -> juce::Slider& { return editor->getOutputLevels().getKnob().getSlider(); },
          "+1.5 dB" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.parameterId) + " " + juce::String (c.value));
        setParameter (c.parameterId, c.value);
        EXPECT_EQ (textOf (c.slider()), c.text);
    }
}

TEST_F (EditorTruth, TwoQuickClicksOnATunerArrowAreTwoSteps)
{
    showPage (MainEditor::eqButton);
    auto& display = pages().getEqScene().getTunerDisplay();
    auto& tuner = processor->getTuner();
    tuner.setReferencePitch (440.0f);
    MouseScript mouse;
    const auto width = (float) display.getWidth();
    const auto middle = (float) display.getHeight() * 0.5f;

    struct Case
    {
        float x;
        float expectedHz;
    };
    // A double-click is delivered as two presses and then the double-click.
    for (const auto& c : { Case { width * 0.95f, 441.0f }, Case { width * 0.05f, 440.0f }, Case { width * 0.05f, 439.0f } })
    {
        const auto first = mouse.at (display, { c.x, middle }, left);
        display.mouseDown (first);
        display.mouseUp (first);
        const auto second = mouse.at (display, { c.x, middle }, left);
        display.mouseDown (second);
        display.mouseUp (second);
        display.mouseDoubleClick (second);
        EXPECT_FLOAT_EQ (tuner.getReferencePitch(), c.expectedHz) << c.x;
    }

    // The number between the arrows: a double-click goes back to 440, a single click only shows it.
    const auto onNumber = mouse.at (display, { width * 0.5f, middle }, left);
    display.mouseDown (onNumber);
    EXPECT_FLOAT_EQ (tuner.getReferencePitch(), 439.0f);
    display.mouseDoubleClick (onNumber);
    EXPECT_FLOAT_EQ (tuner.getReferencePitch(), 440.0f);
}

//==============================================================================
using FineControl = TruthFixture;

TEST_F (FineControl, ShiftDragMovesEveryKnobAndFaderTenTimesFiner)
{
    showPage (MainEditor::ampButton);
    struct Case
    {
        const char* parameterId;
        std::function<PlayerSlider&()> slider;
    };
    const std::vector<Case> cases {
        { "bass", [this]() -> PlayerSlider& { return pages().getAmpScene().getKnob (AmpSceneComponent::bassKnob).getKnob(); } },
        { "bandFiveEq", [this]() -> PlayerSlider& { return pages().getEqScene().getEq().getSlider (4).getKnob(); } },
        { "mixHowler", [this]() -> PlayerSlider& { return pages().getPedalsScene().getHowler().getMixKnob().getSlider(); } },
        { "inputGainUi", [this]() -> PlayerSlider& { return editor->getInputLevels().getKnob().getSlider(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameterId);
        auto& slider = c.slider();
        const auto start = (slider.getMinimum() + slider.getMaximum()) * 0.5;
        MouseScript mouse;

        auto dragBy = [&] (std::initializer_list<std::pair<float, juce::ModifierKeys>> moves)
        {
            slider.setValue (start, juce::sendNotificationSync);
            const juce::Point<float> from { 10.0f, 40.0f };
            slider.mouseDown (mouse.at (slider, from, left));
            auto position = from;
            for (const auto& [up, mods] : moves)
            {
                position.y -= up;
                slider.mouseDrag (mouse.at (slider, position, mods));
            }
            slider.mouseUp (mouse.at (slider, position, left));
            return slider.getValue() - start;
        };

        const auto coarse = dragBy ({ { 20.0f, left } });
        const auto fine = dragBy ({ { 20.0f, leftWithShift } });
        ASSERT_GT (coarse, 0.0);
        EXPECT_NEAR (fine, coarse * PlayerSlider::fineDragFactor, std::abs (coarse) * 0.02);

        // Shift pressed and released mid-drag carries on from where the value is: no jump.
        const auto mixed = dragBy ({ { 10.0f, left }, { 10.0f, leftWithShift }, { 10.0f, left } });
        EXPECT_NEAR (mixed, coarse * (1.0 + PlayerSlider::fineDragFactor * 0.5), std::abs (coarse) * 0.03);
    }
}

TEST_F (FineControl, WheelNotchesLandOnRoundValuesOfWhatTheReadoutSays)
{
    struct Case
    {
        const char* parameterId;
        float start;
        int notches;
        bool fine;
        const char* text;
    };
    const auto bass = [this]() -> PlayerSlider& { return pages().getAmpScene().getKnob (AmpSceneComponent::bassKnob).getKnob(); };
    const auto fader = [this]() -> PlayerSlider& { return pages().getEqScene().getEq().getSlider (0).getKnob(); };
    const auto mix = [this]() -> PlayerSlider& { return pages().getPedalsScene().getHowler().getMixKnob().getSlider(); };
    const auto cabinet = [this]() -> PlayerSlider& { return pages().getCabinetScene().getLeftLoader().getLevelKnob().getSlider(); };
    const std::vector<Case> cases {
        // Printed 0 to 10: half steps, tenths with Shift; from between steps to the next one.
        { "bass", 1.3f, 1, false, "Bass 6.0 (+2.4 dB)" },   // 5.54 up
        { "bass", 1.3f, -1, false, "Bass 5.5 (+1.2 dB)" },  // 5.54 down
        { "bass", 1.3f, 1, true, "Bass 5.6 (+1.4 dB)" },
        { "bass", 0.0f, 3, false, "Bass 6.5 (+3.6 dB)" },
        { "bass", 11.0f, 4, false, "Bass 10.0 (+12.0 dB)" }, // stops at the end
        // A fader in dB: whole decibels, tenths with Shift.
        { "bandOneEq", 3.14f, 1, false, "+4.0 dB" },
        { "bandOneEq", 3.14f, -1, false, "+3.0 dB" },
        { "bandOneEq", 3.14f, 1, true, "+3.2 dB" },
        // Percentages: fives, ones with Shift.
        { "mixHowler", 37.0f, 1, false, "40 %" },
        { "mixHowler", 37.0f, -1, true, "36 %" },
        // A wide dB range: two decibels a notch.
        { "leftImpulseResponseLevel", -5.3f, 1, false, "-4.0 dB" },
    };

    MouseScript mouse;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.parameterId) + " from " + juce::String (c.start) + " by " + juce::String (c.notches));
        setParameter (c.parameterId, c.start);
        const juce::String id (c.parameterId);
        auto& slider = id == "bass" ? bass() : id == "bandOneEq" ? fader() : id == "mixHowler" ? mix() : cabinet();
        GuiTest::ParameterSpy spy (*processor->getValueTreeState().getParameter (c.parameterId));

        for (int i = 0; i < std::abs (c.notches); ++i)
            slider.mouseWheelMove (mouse.at (slider, { 5.0f, 5.0f }, c.fine ? shift : juce::ModifierKeys()),
                                   notch (c.notches > 0 ? 1.0f : -1.0f));

        EXPECT_EQ (slider.getTextFromValue (slider.getValue()), c.text);
        EXPECT_EQ (spy.gestureStarts, spy.gestureEnds) << "each notch is a whole gesture";
        EXPECT_GE (spy.gestureStarts, 1);
    }

    // A trackpad's small deltas add up to notches.
    setParameter ("bandOneEq", 0.0f);
    auto& slider = fader();
    juce::MouseWheelDetails smooth {};
    smooth.isSmooth = true;
    smooth.deltaY = 0.05f;
    for (int i = 0; i < 8; ++i)
        slider.mouseWheelMove (mouse.at (slider, { 5.0f, 5.0f }, {}), smooth);
    EXPECT_EQ (slider.getTextFromValue (slider.getValue()), "+2.0 dB");
}

//==============================================================================
// Not a check: the pages with the amp off and on standby, the pedal board and
// the cabinet off, written where VANTOR_RENDER_PAGES says, for people to look at.
TEST_F (EditorTruth, RenderTheSwitchedOffStates)
{
    const auto target = juce::SystemStats::getEnvironmentVariable ("VANTOR_RENDER_PAGES", {});
    if (target.isEmpty())
        GTEST_SKIP() << "set VANTOR_RENDER_PAGES to a folder to write the pictures";

    const juce::File folder (juce::File::isAbsolutePath (target) ? target
                                                                 : juce::String (VANTOR_SOURCE_DIR) + "/" + target);
    folder.createDirectory();
    setParameter ("ampEnabled", 0.0f);
    setParameter ("pedalsEnabled", 0.0f);
    setParameter ("irProcessingEnabled", 0.0f);
    setParameter ("pluginEnabledTS808", 1.0f);
    processor->getTuner().setMuted (true);
    pages().getAmpScene().refreshGateLamp();
    pages().getAmpScene().getStandbySwitch().followMute();
    editor->getMuteIndicator().followMute();

    for (const auto size : { juce::Point<int> (1200, 600), juce::Point<int> (2200, 1100) })
    {
        editor->setSize (size.x, size.y);
        for (const auto& [button, name] : { std::pair { MainEditor::ampButton, "amp" },
                                            std::pair { MainEditor::pedalsButton, "pedals" },
                                            std::pair { MainEditor::cabinetButton, "cabinet" } })
        {
            showPage (button);
            const auto file = folder.getChildFile (juce::String ("switched-off-") + name + "-" + juce::String (size.x)
                                                   + "x" + juce::String (size.y) + ".png");
            file.deleteFile();
            juce::FileOutputStream stream (file);
            ASSERT_TRUE (stream.openedOk());
            juce::PNGImageFormat().writeImageToStream (GuiTest::render (*editor), stream);
        }
    }
}
