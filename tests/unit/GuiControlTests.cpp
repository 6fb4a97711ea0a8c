#include "GuiTestHelpers.h"
#include "gui/ValueText.h"
#include "gui/ParameterControls.h"
#include "gui/ToggleControls.h"

using namespace Gui;

using GuiTest::ControlFixture;
using GuiTest::ParameterHost;
using GuiTest::ParameterSpy;

namespace
{
struct FakeHostContext : juce::AudioProcessorEditorHostContext
{
    std::unique_ptr<juce::HostProvidedContextMenu> getContextMenuForParameter (
        const juce::AudioProcessorParameter* parameter) const override
    {
        askedFor.push_back (parameter);
        return nullptr;
    }

    mutable std::vector<const juce::AudioProcessorParameter*> askedFor;
};

int drawnFrame (juce::Component& component, int x, int y)
{
    return GuiTest::render (component).getPixelAt (x, y).getRed();
}
} // namespace

//==============================================================================
using FilmStripControls = ControlFixture;

TEST_F (FilmStripControls, FrameFollowsTheValueLinearlyOverTheRange)
{
    AttachedFilmStripSlider knob (editor, *host.linear, GuiTest::numberedStrip (120, 4, 4));
    knob.setSize (40, 40);

    struct Case
    {
        float value;
        int frame;
    };
    // The frame is the integer part: one interval below the top is 118.
    for (const auto& c : { Case { -12.0f, 0 }, Case { 12.0f, 119 }, Case { 11.9f, 118 }, Case { 0.0f, 59 } })
    {
        ParameterHost::setFromHost (*host.linear, c.value);
        EXPECT_EQ (knob.getKnob().getFrameIndex(), c.frame) << c.value;
        EXPECT_EQ (drawnFrame (knob, 20, 20), c.frame) << c.value;
    }
}

TEST_F (FilmStripControls, SkewedRangeMovesValueAlongTheSkewButFrameStaysLinear)
{
    AttachedFilmStripSlider knob (editor, *host.skewed, GuiTest::numberedStrip (120));
    auto& slider = knob.getKnob();
    EXPECT_NEAR (slider.getSkewFactor(), 0.3, 1.0e-6);

    ParameterHost::setFromHost (*host.skewed, 10010.0f);
    EXPECT_NEAR (slider.getValue(), 10010.0, 1.0);
    EXPECT_GT (slider.valueToProportionOfLength (slider.getValue()), 0.75);
    EXPECT_EQ (slider.getFrameIndex(), (int) ((10010.0 - 20.0) / 19980.0 * 119.0));
}

TEST_F (FilmStripControls, DoubleClickRestoresDefaultAndDragsAreOneGesture)
{
    AttachedFilmStripSlider knob (editor, *host.linear, GuiTest::numberedStrip (120));
    knob.setSize (60, 60);
    auto& slider = knob.getKnob();
    EXPECT_TRUE (slider.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (slider.getDoubleClickReturnValue(), 3.0);

    ParameterSpy spy (*host.linear);
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    const auto press = GuiTest::mouseEvent (slider, left, { 30.0f, 30.0f });
    const auto dragged = press.withNewPosition (juce::Point<float> (30.0f, 10.0f));
    slider.mouseDown (press);
    slider.mouseDrag (dragged);
    slider.mouseUp (dragged);

    EXPECT_GT (host.linear->get(), 3.0f);
    EXPECT_GE (spy.valueChanges, 1);
    EXPECT_EQ (spy.gestureStarts, 1);
    EXPECT_EQ (spy.gestureEnds, 1);
}

TEST_F (FilmStripControls, RightClickAsksTheHostForThisParametersMenuOnly)
{
    AttachedFilmStripSlider knob (editor, *host.linear, GuiTest::numberedStrip (120));

    // Standalone: no host context, nothing happens.
    knob.mouseUp (GuiTest::rightClick (knob));

    FakeHostContext context;
    editor.setHostContext (&context);
    knob.mouseUp (GuiTest::leftClick (knob));
    EXPECT_TRUE (context.askedFor.empty());

    knob.mouseUp (GuiTest::rightClick (knob));
    ASSERT_EQ (context.askedFor.size(), 1u);
    EXPECT_EQ (context.askedFor[0], host.linear);
    editor.setHostContext (nullptr);
}

TEST_F (FilmStripControls, VerticalSliderLayoutAndText)
{
    AttachedVerticalSlider fader (editor, *host.linear, GuiTest::numberedStrip (120, 75, 391));
    fader.setSize (54, 254);

    auto& knob = fader.getKnob();
    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (0, 0, 54, 223));
    EXPECT_EQ (fader.getLabel().getBounds(), juce::Rectangle<int> (0, 223, 54, 31));
    EXPECT_EQ (knob.getFrameArea(), juce::Rectangle<int> (8, 25, 38, 198));
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::TextBoxAbove);
    EXPECT_FALSE (knob.getSliderSnapsToMousePosition());
    EXPECT_EQ (fader.getLabel().getText(), "Linear");

    ParameterHost::setFromHost (*host.linear, -4.5f);
    EXPECT_EQ (knob.getTextFromValue (knob.getValue()), "-4.5 dB");
    ParameterHost::setFromHost (*host.linear, 4.5f);
    EXPECT_EQ (knob.getTextFromValue (knob.getValue()), "+4.5 dB");
}

TEST (ValueText, WritesValuesAsAPlayerReadsThemWhateverTheHostShows)
{
    using Float = juce::AudioParameterFloat;
    const juce::NormalisableRange<float> plusMinus12 (-12.0f, 12.0f);
    Float decibels ({ "db", 1 }, "Level", plusMinus12, 0.0f, juce::AudioParameterFloatAttributes().withLabel ("dB"));
    Float percent ({ "percent", 1 }, "Mix", { 0.0f, 100.0f }, 0.0f, juce::AudioParameterFloatAttributes().withLabel ("%"));
    Float dial ({ "dial", 1 }, "Gain", { 0.0f, 1.0f }, 0.5f);
    Float cutBoost ({ "tone", 1 }, "Bass", plusMinus12, 0.0f);
    Float hertz ({ "hz", 1 }, "Cutoff", { 20.0f, 20000.0f }, 1000.0f, juce::AudioParameterFloatAttributes().withLabel ("Hz"));

    struct Case
    {
        const Float* parameter;
        float value;
        const char* text;
    };
    for (const auto& c : { Case { &decibels, 3.5f, "+3.5 dB" }, Case { &decibels, 0.0f, "0.0 dB" },
                           Case { &decibels, -0.04f, "0.0 dB" }, Case { &decibels, 0.05f, "+0.1 dB" },
                           Case { &decibels, -6.0f, "-6.0 dB" }, Case { &percent, 34.6f, "35 %" },
                           Case { &dial, 0.62f, "6.2" }, Case { &dial, 0.0f, "0.0" }, Case { &cutBoost, 2.5f, "+2.5" },
                           Case { &cutBoost, -0.04f, "0.0" }, Case { &hertz, 440.0f, "440 Hz" } })
        EXPECT_EQ (Gui::displayText (*c.parameter, c.value), c.text) << c.parameter->getName (20) << " " << c.value;

    // The host still sees the parameter's own text.
    const juce::RangedAudioParameter& asHostSees = decibels;
    EXPECT_FALSE (asHostSees.getText (decibels.convertTo0to1 (3.5f), 0).startsWith ("+"));
}

TEST_F (FilmStripControls, PlainSliderLeavesRoomForItsLabel)
{
    AttachedSlider withLabel (editor, *host.linear, true);
    withLabel.setSize (82, 160);
    EXPECT_EQ (withLabel.getSlider().getBounds(), juce::Rectangle<int> (0, 40, 82, 80));
    EXPECT_TRUE (withLabel.getLabel().isVisible());
    EXPECT_LT (withLabel.getLabel().getBottom(), 41);

    AttachedSlider bare (editor, *host.linear, false);
    bare.setSize (64, 98);
    EXPECT_EQ (bare.getSlider().getBounds(), juce::Rectangle<int> (0, 0, 64, 98));
}

//==============================================================================
using ComboControls = ControlFixture;

TEST_F (ComboControls, GroupsAndPlaceholder)
{
    AttachedCombo combo (editor, *host.choice, "Left IR Loader");
    EXPECT_EQ (combo.getComponentID(), "Left IR Loader");
    auto& items = combo.getCombo();
    EXPECT_EQ (items.getSelectedItemIndex(), -1);

    items.addItemGroup ("Built in", { "A", "B" }, 1);
    items.addItemGroup ("External", { "<None>", "", "Load..." }, 3);

    EXPECT_EQ (items.getNumItems(), 4);
    EXPECT_EQ (items.getItemTexts(), (juce::StringArray { "A", "B", "<None>", "Load..." }));
    EXPECT_EQ (items.getPlaceholderItemId(), 3);
    EXPECT_FALSE (items.isItemEnabled (3));
    EXPECT_TRUE (items.isItemEnabled (4));

    // A parameter change selects the matching item.
    ParameterHost::setFromHost (*host.choice, 1.0f);
    EXPECT_EQ (items.getSelectedItemIndex(), 1);

    // The placeholder shows a name without touching the parameter.
    items.setPlaceholderText ("My Cab.wav", true);
    EXPECT_EQ (items.getText(), "My Cab.wav");
    EXPECT_EQ (items.getSelectedId(), 3);
    EXPECT_EQ (host.choice->getIndex(), 1);

    // A user choice sets the parameter.
    items.setSelectedItemIndex (3, juce::sendNotificationSync);
    EXPECT_EQ (host.choice->getIndex(), 3);
}

//==============================================================================
using SwitchControls = ControlFixture;

TEST_F (SwitchControls, OnOffButtonFollowsParameterAndCallsBackOnlyAfterConstruction)
{
    std::vector<bool> calls;
    Gui::AttachedFilmstripOnOffButton button (*host.toggle, [&calls] (bool on) { calls.push_back (on); });
    EXPECT_TRUE (calls.empty());
    EXPECT_FALSE (button.getToggleState());

    ParameterHost::setFromHost (*host.toggle, 1.0f);
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (calls, std::vector<bool> { true });

    ParameterSpy spy (*host.toggle);
    button.triggerClick();
    GuiTest::runPendingMessages();
    EXPECT_FALSE (host.toggle->get());
    EXPECT_EQ (spy.gestureStarts, 1);
    EXPECT_EQ (spy.gestureEnds, 1);
    EXPECT_EQ (calls, (std::vector<bool> { true, false }));
}

TEST_F (SwitchControls, DrawnSwitchPutsTheKnobOnTheSideOfTheState)
{
    Gui::AttachedFilmstripOnOffButton button (*host.toggle, nullptr);
    button.setSize (64, 36);
    // Track (4, 4, 56, 28): knob diameter 21 with a 3.5 pixel margin.
    const auto knobCentreOff = juce::Point<int> (4 + 3 + 10, 18);
    const auto knobCentreOn = juce::Point<int> (4 + 56 - 3 - 11, 18);

    auto image = GuiTest::render (button);
    EXPECT_EQ (image.getPixelAt (knobCentreOff.x, knobCentreOff.y), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (knobCentreOn.x, knobCentreOn.y), juce::Colours::black);

    ParameterHost::setFromHost (*host.toggle, 1.0f);
    image = GuiTest::render (button);
    EXPECT_EQ (image.getPixelAt (knobCentreOff.x, knobCentreOff.y), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (knobCentreOn.x, knobCentreOn.y), juce::Colours::white);
}

TEST_F (SwitchControls, OnOffToggleButtonLayoutAndText)
{
    OnOffToggleButton stereo (*host.toggle, "Stereo On", "Stereo Off");
    stereo.setSize (80, 80);
    EXPECT_EQ (stereo.getLabel().getBounds(), juce::Rectangle<int> (8, 8, 64, 20));
    EXPECT_EQ (stereo.getButton().getBounds(), juce::Rectangle<int> (8, 36, 64, 36));
    EXPECT_EQ (stereo.getLabel().getText(), "Stereo Off");

    ParameterHost::setFromHost (*host.toggle, 1.0f);
    EXPECT_EQ (stereo.getLabel().getText(), "Stereo On");
}

TEST_F (SwitchControls, PageButtonSelectsOnLeftAndSwitchesSectionOnRight)
{
    ParameterHost::setFromHost (*host.toggle, 1.0f);
    int selections = 0;
    SimpleFilmstripToggleButton button (host.toggle, [&selections] (bool) { ++selections; });
    button.setSize (44, 44);
    EXPECT_TRUE (button.isSectionEnabled());

    button.mouseUp (GuiTest::rightClick (button));
    EXPECT_FALSE (host.toggle->get());
    EXPECT_FALSE (button.isSectionEnabled());
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (selections, 0);

    button.mouseUp (GuiTest::leftClick (button));
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (selections, 1);

    // Already selected: nothing more happens.
    button.mouseUp (GuiTest::leftClick (button));
    EXPECT_EQ (selections, 1);

    button.mouseUp (GuiTest::rightClick (button));
    EXPECT_TRUE (host.toggle->get());
    EXPECT_TRUE (button.getToggleState());
}

TEST_F (SwitchControls, PageButtonDimsWhenItsParameterChangesOnAnotherThread)
{
    SimpleFilmstripToggleButton button (host.toggle, nullptr);
    button.setFilmstripImage (GuiTest::numberedStrip (2, 10, 10));
    button.setSize (10, 10);
    EXPECT_FALSE (button.isSectionEnabled());
    EXPECT_NEAR (GuiTest::render (button).getPixelAt (5, 5).getFloatAlpha(), 0.4f, 0.01f);

    std::thread audioThread ([this] { ParameterHost::setFromHost (*host.toggle, 1.0f); });
    audioThread.join();
    EXPECT_FALSE (button.isSectionEnabled());

    GuiTest::runPendingMessages();
    EXPECT_TRUE (button.isSectionEnabled());
    EXPECT_EQ (GuiTest::render (button).getPixelAt (5, 5).getAlpha(), 255);
}

TEST_F (SwitchControls, PageButtonWithoutParameterStillSelects)
{
    int selections = 0;
    SimpleFilmstripToggleButton button (nullptr, [&selections] (bool) { ++selections; });
    button.setSize (44, 44);
    button.mouseUp (GuiTest::rightClick (button));
    EXPECT_TRUE (button.isSectionEnabled());
    button.mouseUp (GuiTest::leftClick (button));
    EXPECT_EQ (selections, 1);
}

TEST_F (SwitchControls, FootswitchTogglesAtThePressAndShowsPressedFrameUntilRelease)
{
    std::vector<bool> changes;
    FilmstripToggleButton footswitch (*host.toggle, [&changes] (bool on) { changes.push_back (on); });
    footswitch.setFilmstripImage (GuiTest::numberedStrip (2, 4, 4));
    footswitch.setSize (8, 8);
    EXPECT_EQ (changes, std::vector<bool> { false });

    ParameterSpy spy (*host.toggle);
    footswitch.setState (juce::Button::buttonDown);
    EXPECT_TRUE (host.toggle->get());
    EXPECT_EQ (spy.gestureStarts, 1);
    EXPECT_EQ (spy.gestureEnds, 1);
    EXPECT_EQ (changes, (std::vector<bool> { false, true }));
    EXPECT_EQ (drawnFrame (footswitch, 4, 4), 1);

    footswitch.setState (juce::Button::buttonOver);
    EXPECT_TRUE (host.toggle->get());
    EXPECT_EQ (drawnFrame (footswitch, 4, 4), 0);
}

TEST_F (SwitchControls, FootswitchPressAfterAPresetChangeStillSwitches)
{
    ParameterHost::setFromHost (*host.toggle, 1.0f);
    std::vector<bool> changes;
    FilmstripToggleButton footswitch (*host.toggle, [&changes] (bool on) { changes.push_back (on); });

    // A preset switches the pedal off behind the button's back.
    ParameterHost::setFromHost (*host.toggle, 0.0f);
    EXPECT_EQ (changes, (std::vector<bool> { true, false }));

    footswitch.setState (juce::Button::buttonDown);
    footswitch.setState (juce::Button::buttonNormal);
    EXPECT_TRUE (host.toggle->get());
    EXPECT_EQ (changes.back(), true);
}

TEST_F (SwitchControls, ARightClickOpensTheMenuAndNeverSwitches)
{
    // Outside an editor of the processor and without a host menu there is
    // nothing to show; the switch stays where it was either way.
    ParameterHost::setFromHost (*host.toggle, 0.0f);
    FilmstripToggleButton footswitch (*host.toggle, nullptr);
    AttachedFilmstripOnOffButton onOff (*host.toggle, nullptr);
    const auto rightClick = [this] (auto& button)
    {
        button.setSize (8, 8);
        button.mouseDown (GuiTest::rightClick (button));
        button.mouseUp (GuiTest::rightClick (button));
        EXPECT_FALSE (host.toggle->get()) << button.getName();
    };
    rightClick (footswitch);
    rightClick (onOff);
}
