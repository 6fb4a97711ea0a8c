#include <thread>

#include "GuiTestHelpers.h"
#include "core/BackgroundWorker.h"
#include "gui/MainEditor.h"
#include "support/TestSupport.h"

using namespace Gui;

namespace
{
using Rect = juce::Rectangle<int>;
using Point = juce::Point<int>;

struct PagesFixture : ::testing::Test
{
    void openEditor()
    {
        auto scripted = std::make_unique<GuiTest::ScriptedFileDialogs>();
        dialogs = scripted.get();
        editor = std::make_unique<MainEditor> (*processor, std::move (scripted));
        GuiTest::runPendingMessages();
    }

    void setParameter (const juce::String& id, float value)
    {
        TestSupport::setParameter (*processor, id, value);
        GuiTest::runPendingMessages();
    }

    float parameterValue (const juce::String& id)
    {
        return processor->getValueTreeState().getParameter (id)->convertFrom0to1 (
            processor->getValueTreeState().getParameter (id)->getValue());
    }

    TabbedContainerComponent& pages() { return editor->getPages(); }

    std::unique_ptr<MainAudioProcessor> processor = TestSupport::makePreparedProcessor (2, 2);
    GuiTest::ScriptedFileDialogs* dialogs = nullptr;
    std::unique_ptr<MainEditor> editor;
};

// Writes a short mono WAV the cabinet can read.
void writeWav (const juce::File& file)
{
    juce::AudioBuffer<float> impulse (1, 64);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    file.deleteFile();
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (impulse, 0, impulse.getNumSamples());
}
} // namespace

//==============================================================================
struct AmpLayoutCase
{
    int width, height, knobSize, y;
    std::array<int, 6> toneX; // presence .. pre-amp
    int lampX, gateX, mixX;
};

using AmpScene = PagesFixture;

TEST_F (AmpScene, KnobsSitOnTheirMarkingsAtEveryEditorSize)
{
    openEditor();
    auto& scene = pages().getAmpScene();

    for (const auto& c : { AmpLayoutCase { 1300, 650, 54, 455, { 411, 472, 533, 594, 655, 716 }, 831, 893, 959 },
                           AmpLayoutCase { 1200, 600, 50, 420, { 379, 435, 491, 547, 603, 659 }, 765, 821, 882 },
                           AmpLayoutCase { 2200, 1100, 91, 771, { 696, 799, 902, 1005, 1108, 1211 }, 1406, 1510, 1622 } })
    {
        editor->setSize (c.width, c.height);
        EXPECT_EQ (scene.getBounds(), Rect (0, 0, c.width, c.height));

        for (int i = 0; i < AmpSceneComponent::numKnobs; ++i)
        {
            auto& knob = scene.getKnob ((AmpSceneComponent::Knob) i);
            const auto expectedX = i < 6 ? c.toneX[(size_t) i] : (i == AmpSceneComponent::gateThresholdKnob ? c.gateX : c.mixX);
            EXPECT_EQ (knob.getWidth(), c.knobSize) << c.width << " knob " << i;
            EXPECT_EQ (knob.getHeight(), c.knobSize) << c.width << " knob " << i;
            EXPECT_EQ (knob.getBounds().getCentre(), Point (expectedX, c.y)) << c.width << " knob " << i;
        }

        EXPECT_EQ (scene.getGateLamp().getBounds().getCentreX(), c.lampX) << c.width;
    }

    editor->setSize (1300, 650);
    EXPECT_EQ (scene.getGateLamp().getBounds().getCentre(), Point (831, 459));
    EXPECT_EQ (scene.getGateLamp().getBounds().getWidth(), 44);
    EXPECT_EQ (scene.getGateLamp().getBounds().getHeight(), 37);
    // POWER and STANDBY share the power box, each over its own toggle.
    EXPECT_EQ (scene.getPowerSwitch().getBounds().getUnion (scene.getStandbySwitch().getBounds()),
               Rect (156, 422, 110, 61));
}

TEST_F (AmpScene, KnobSizeChangesOnlyInStepsOfTheHalfHeight)
{
    EXPECT_EQ (AmpSceneComponent::knobSizeForHeight (600), 50);
    EXPECT_EQ (AmpSceneComponent::knobSizeForHeight (650), 54);
    EXPECT_EQ (AmpSceneComponent::knobSizeForHeight (1100), 91);
    EXPECT_EQ (AmpSceneComponent::knobSizeForHeight (655), AmpSceneComponent::knobSizeForHeight (650));
}

TEST_F (AmpScene, GateLampShowsTheGateAsPolledOnTheMessageThread)
{
    openEditor();
    auto& scene = pages().getAmpScene();
    EXPECT_TRUE (scene.isLampShowingClosed());
    GuiTest::runPendingMessages();

    // A flickering gate: loud and silent blocks in turn.
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    for (int b = 0; b < 200; ++b)
    {
        buffer.clear();
        if (b % 2 == 0)
            for (int ch = 0; ch < 2; ++ch)
                TestSupport::fillSine (buffer, ch, 220.0, 48000.0, 0.5f, b * 64);
        processor->processBlock (buffer, midi);
    }
    EXPECT_TRUE (scene.isLampShowingClosed()) << "the lamp changes on the message thread only";

    scene.refreshGateLamp();
    EXPECT_EQ (scene.isLampShowingClosed(), processor->isGateClosed());
}

TEST_F (AmpScene, GateLampFollowsTheGateAndIsDarkWhileTheAmpIsOff)
{
    openEditor();
    auto& scene = pages().getAmpScene();
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    auto run = [&] (float amplitude, int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            if (amplitude > 0.0f)
                for (int ch = 0; ch < 2; ++ch)
                    TestSupport::fillSine (buffer, ch, 220.0, 48000.0, amplitude, b * 512);
            processor->processBlock (buffer, midi);
        }
        scene.refreshGateLamp();
    };

    run (0.5f, 4);
    EXPECT_FALSE (scene.isLampShowingClosed()) << "playing opens the gate";

    setParameter ("ampEnabled", 0.0f);
    run (0.0f, 30);
    EXPECT_EQ (scene.getLampShown(), AmpSceneComponent::Lamp::dark) << "a bypassed gate does not run";

    setParameter ("ampEnabled", 1.0f);
    run (0.0f, 30);
    EXPECT_TRUE (scene.isLampShowingClosed()) << "silence through a running gate closes it";
}

//==============================================================================
using PedalsScene = PagesFixture;

TEST_F (PedalsScene, PedalsAndTheirControlsAtTheDefaultSize)
{
    openEditor();
    auto& scene = pages().getPedalsScene();
    auto& howler = scene.getHowler();
    auto& ts808 = scene.getTS808();
    auto& tweaker = scene.getTweaker();

    EXPECT_EQ (howler.getBounds(), Rect (175, 164, 201, 377));
    EXPECT_EQ (ts808.getBounds(), Rect (551, 164, 227, 377));
    EXPECT_EQ (tweaker.getBounds(), Rect (951, 164, 201, 377));

    // The mix knob, its name and its value fill the display window printed on the pedal.
    const auto window = TheHowlerComponent::displayWindow (howler.getWidth(), howler.getHeight());
    EXPECT_EQ (window, Rect (38, 186, 125, 91));
    EXPECT_TRUE (window.contains (howler.getMixKnob().getBounds().getUnion (howler.getMixName().getBounds())));
    EXPECT_GT (howler.getMixKnob().getHeight() + howler.getMixName().getHeight(), window.getHeight() * 8 / 10);
    EXPECT_EQ (howler.getFootswitch().getBounds(), Rect (78, 297, 75, 71));
    EXPECT_EQ (tweaker.getFootswitch().getBounds(), Rect (78, 297, 75, 71));
    EXPECT_EQ (ts808.getFootswitch().getBounds(), Rect (68, 267, 90, 75));

    struct KnobCase
    {
        juce::Component* knob;
        Point centre;
    };
    for (const auto& c : { KnobCase { &ts808.getOverdriveKnob(), { 56, 49 } }, KnobCase { &ts808.getToneKnob(), { 115, 98 } },
                           KnobCase { &ts808.getLevelKnob(), { 170, 49 } },
                           KnobCase { &tweaker.getKnob (TweakerComponent::highMidKnob), { 49, 105 } },
                           KnobCase { &tweaker.getKnob (TweakerComponent::lowKnob), { 49, 248 } },
                           KnobCase { &tweaker.getKnob (TweakerComponent::levelKnob), { 102, 173 } },
                           KnobCase { &tweaker.getKnob (TweakerComponent::highKnob), { 151, 105 } },
                           KnobCase { &tweaker.getKnob (TweakerComponent::lowMidKnob), { 151, 248 } } })
    {
        EXPECT_EQ (c.knob->getBounds().getCentre(), c.centre);
        EXPECT_EQ (c.knob->getWidth(), 57);
        EXPECT_EQ (c.knob->getHeight(), 57);
    }
}

TEST_F (PedalsScene, KnobSizeFollowsThePedalHeightInSteps)
{
    openEditor();
    auto& ts808 = pages().getPedalsScene().getTS808();

    struct Case
    {
        int width, height, pedalHeight, knobSize;
    };
    for (const auto& c : { Case { 1200, 600, 348, 52 }, Case { 1300, 650, 377, 57 }, Case { 2200, 1100, 638, 92 } })
    {
        editor->setSize (c.width, c.height);
        EXPECT_EQ (ts808.getHeight(), c.pedalHeight);
        EXPECT_EQ (ts808.getOverdriveKnob().getWidth(), c.knobSize) << c.width;
        EXPECT_EQ (pages().getPedalsScene().getTweaker().getKnob (TweakerComponent::lowKnob).getWidth(), c.knobSize);
    }
}

TEST_F (PedalsScene, BodyFollowsItsSwitchWhenAPresetChangesIt)
{
    openEditor();
    auto& scene = pages().getPedalsScene();

    struct Case
    {
        const char* parameterId;
        Gui::PedalBody* body;
    };
    for (const auto& c : { Case { "pluginEnabledTS808", &scene.getTS808().getBody() },
                           Case { "pluginEnabledTweaker", &scene.getTweaker().getBody() },
                           Case { "pluginEnabledHowler", &scene.getHowler().getBody() } })
    {
        for (const bool on : { true, false, true })
        {
            auto state = TestSupport::getStateAsXml (*processor);
            for (auto* param : state->getChildWithTagNameIterator ("PARAM"))
                if (param->getStringAttribute ("id") == c.parameterId)
                    param->setAttribute ("value", on ? 1.0 : 0.0);

            TestSupport::setStateFromXml (*processor, *state);
            GuiTest::runPendingMessages();
            EXPECT_EQ (c.body->isShowingSwitchedOn(), on) << c.parameterId;
        }
    }
}

TEST_F (PedalsScene, PressingAFootswitchLightsThePedalAtThePress)
{
    setParameter ("pluginEnabledTS808", 0.0f);
    openEditor();
    auto& ts808 = pages().getPedalsScene().getTS808();
    auto& footswitch = ts808.getFootswitch();
    EXPECT_FALSE (ts808.getBody().isShowingSwitchedOn());

    static_cast<juce::Component&> (footswitch).mouseDown (GuiTest::leftClick (footswitch));
    EXPECT_TRUE (ts808.getBody().isShowingSwitchedOn());
    EXPECT_GE (parameterValue ("pluginEnabledTS808"), 0.5f);

    // Released before anything was painted, as a tap or a synthetic click
    // does: still one switch, not two.
    static_cast<juce::Component&> (footswitch).mouseUp (GuiTest::leftClick (footswitch));
    EXPECT_GE (parameterValue ("pluginEnabledTS808"), 0.5f);
    EXPECT_TRUE (ts808.getBody().isShowingSwitchedOn());

    for (auto* pedal : { &pages().getPedalsScene().getTweaker().getFootswitch(), &footswitch })
    {
        static_cast<juce::Component&> (*pedal).mouseDown (GuiTest::leftClick (*pedal));
        static_cast<juce::Component&> (*pedal).mouseUp (GuiTest::leftClick (*pedal));
    }
    EXPECT_LT (parameterValue ("pluginEnabledTS808"), 0.5f);
}

//==============================================================================
using EqScene = PagesFixture;

TEST_F (EqScene, UnitAndSlidersAtTheDefaultSize)
{
    openEditor();
    auto& unit = pages().getEqScene().getEq();
    EXPECT_EQ (unit.getBounds(), Rect (182, 178, 936, 299));
    EXPECT_EQ (unit.getPowerSwitch().getBounds(), Rect (126, 92, 56, 89));

    for (int band = 0; band < EqComponent::numBands; ++band)
    {
        auto& slider = unit.getSlider (band);
        EXPECT_EQ (slider.getWidth(), 54);
        EXPECT_EQ (slider.getHeight(), 254);
        EXPECT_EQ (slider.getBounds().getCentre(), Point (280 + 63 * band, 143)) << band;
    }
}

TEST_F (EqScene, SlidersAreGreyedAndDisabledWhileTheEqIsOffFromTheStart)
{
    setParameter ("enabledEq", 0.0f);
    openEditor();
    auto& unit = pages().getEqScene().getEq();

    auto expectAll = [&unit] (bool enabled, const char* when)
    {
        EXPECT_EQ (unit.getSliderStrip(), enabled ? unit.getActiveStrip() : unit.getInactiveStrip()) << when;
        for (int band = 0; band < EqComponent::numBands; ++band)
        {
            EXPECT_EQ (unit.getSlider (band).isEnabled(), enabled) << when << " band " << band;
            EXPECT_EQ (unit.getSlider (band).getKnob().isEnabled(), enabled) << when << " band " << band;
        }
    };

    EXPECT_FALSE (unit.getPowerSwitch().getToggleState());
    expectAll (false, "opened with the EQ off");

    setParameter ("enabledEq", 1.0f);
    expectAll (true, "switched on by the host");

    unit.getPowerSwitch().triggerClick();
    GuiTest::runPendingMessages();
    EXPECT_LT (parameterValue ("enabledEq"), 0.5f);
    expectAll (false, "switched off by a click");
}

//==============================================================================
struct IRLoader : PagesFixture
{
    void SetUp() override
    {
        setParameter ("leftImpulseResponseIndex", 5.0f);
        openEditor();
    }

    IRLoaderComponent& left() { return pages().getCabinetScene().getLeftLoader(); }
    AttachedCombo::ComboWithItems& menu() { return left().getMenu(); }
    int leftIndex() { return juce::roundToInt (parameterValue ("leftImpulseResponseIndex")); }

    void click (juce::Button& button)
    {
        button.triggerClick();
        GuiTest::runPendingMessages();
    }

    // What the combo does with the player's choice from its popup menu.
    void playerChooses (int itemIndex)
    {
        menu().setSelectedItemIndex (itemIndex, juce::sendNotificationAsync);
        GuiTest::runPendingMessages();
    }

    size_t openDialogs() const { return dialogs->requests.size(); }

    TestSupport::TemporaryFolder folder;
};

TEST_F (IRLoader, PanelsSitOnTheCurtainBesideTheCabinetWithTheMenuAcrossTheirWidth)
{
    auto& scene = pages().getCabinetScene();
    // Between the level sections (x < 104, x > 1196) and the cabinet (400..900).
    EXPECT_EQ (scene.getLeftLoader().getBounds(), Rect (118, 150, 272, 224));
    EXPECT_EQ (scene.getRightLoader().getBounds(), Rect (910, 150, 272, 224));

    for (auto* loader : { &scene.getLeftLoader(), &scene.getRightLoader() })
    {
        const auto menuBounds = loader->getMenu().getParentComponent()->getBounds();
        EXPECT_GT (menuBounds.getWidth(), loader->getWidth() * 9 / 10) << "room for long file names";
        for (auto* control : std::initializer_list<juce::Component*> { &loader->getLevelKnob(), &loader->getOnSwitch(),
                                                                       &loader->getPolaritySwitch(),
                                                                       &loader->getNextButton() })
            EXPECT_TRUE (loader->getLocalBounds().contains (control->getBounds()));
    }
    EXPECT_EQ (left().getMenu().getParentComponent()->getComponentID(), "Left IR Loader");
    EXPECT_EQ (left().getTitle().getText(), "LEFT CABINET");

    // A name too long for the box is there in full when the mouse rests on it.
    EXPECT_TRUE (menu().getTooltip().isNotEmpty());
    EXPECT_EQ (menu().getTooltip(), menu().getText());
}

TEST_F (IRLoader, MenuShowsTheChosenEntryInGroups)
{
    EXPECT_EQ (menu().getNumItems(), 21);
    EXPECT_EQ (menu().getSelectedItemIndex(), 5);
    EXPECT_EQ (menu().getItemText (19), "<No Selected External IR>");
    EXPECT_FALSE (menu().isItemEnabled (20)) << "the placeholder cannot be chosen";
    EXPECT_TRUE (menu().isItemEnabled (21));
}

TEST_F (IRLoader, ArrowsStepThroughTheBuiltInListWithWrap)
{
    setParameter ("leftImpulseResponseIndex", 0.0f);
    click (left().getPreviousButton());
    EXPECT_EQ (menu().getSelectedItemIndex(), 18);
    EXPECT_EQ (leftIndex(), 18);

    click (left().getNextButton());
    EXPECT_EQ (menu().getSelectedItemIndex(), 0);
    EXPECT_EQ (leftIndex(), 0);

    click (left().getNextButton());
    EXPECT_EQ (leftIndex(), 1);
    EXPECT_EQ (left().getLastBuiltInIndex(), 1);
    EXPECT_EQ (openDialogs(), 0u);
}

TEST_F (IRLoader, OnlyThePlayersOwnChoiceOpensTheFileDialog)
{
    for (const float index : { 20.0f, 19.0f, 20.0f })
    {
        setParameter ("leftImpulseResponseIndex", index);
        EXPECT_EQ (menu().getSelectedItemIndex(), (int) index);
    }

    auto state = TestSupport::getStateAsXml (*processor);
    setParameter ("leftImpulseResponseIndex", 3.0f);
    TestSupport::setStateFromXml (*processor, *state);
    GuiTest::runPendingMessages();
    EXPECT_EQ (openDialogs(), 0u) << "automation, presets and sessions never open a dialog";

    setParameter ("leftImpulseResponseIndex", 3.0f);
    playerChooses (20);
    ASSERT_EQ (openDialogs(), 1u);
    EXPECT_EQ (dialogs->requests.back().title, "Select impulse response to load...");
    EXPECT_EQ (dialogs->requests.back().pattern, "*.wav");

    // The arrows are the player's choice too.
    dialogs->requests.clear();
    click (left().getPreviousButton());
    EXPECT_EQ (menu().getSelectedItemIndex(), 19);
    EXPECT_EQ (openDialogs(), 1u);
}

TEST_F (IRLoader, CancelledDialogGoesBackToTheLastBuiltInEntry)
{
    playerChooses (20);
    ASSERT_EQ (openDialogs(), 1u);
    EXPECT_EQ (leftIndex(), 20);

    dialogs->answer (juce::File());
    GuiTest::runPendingMessages();
    EXPECT_EQ (menu().getSelectedItemIndex(), 5);
    EXPECT_EQ (leftIndex(), 5);
    EXPECT_EQ (menu().getItemText (19), "<No Selected External IR>");
    EXPECT_EQ (openDialogs(), 0u);
}

TEST_F (IRLoader, LoadedFileIsShownAndABuiltInChoiceReplacesItAtOnce)
{
    const auto file = folder.folder.getChildFile ("My Cab.wav");
    writeWav (file);

    playerChooses (20);
    dialogs->answer (file);
    GuiTest::runPendingMessages();
    EXPECT_EQ (processor->getCabinet().getLeftExternalIR(), file.getFullPathName());
    EXPECT_EQ (menu().getSelectedItemIndex(), 19);
    EXPECT_EQ (menu().getText(), "My Cab.wav");
    EXPECT_EQ (left().getSiblingFiles(), juce::StringArray (file.getFullPathName()));

    // Cancelling a second dialog keeps the file that plays.
    playerChooses (20);
    dialogs->answer (juce::File());
    GuiTest::runPendingMessages();
    EXPECT_EQ (processor->getCabinet().getLeftExternalIR(), file.getFullPathName());
    EXPECT_EQ (menu().getText(), "My Cab.wav");

    playerChooses (7);
    EXPECT_TRUE (processor->getCabinet().getLeftExternalIR().isEmpty());
    EXPECT_TRUE (left().getSiblingFiles().isEmpty());
    EXPECT_EQ (leftIndex(), 7);
    EXPECT_EQ (menu().getItemText (19), "<No Selected External IR>");
}

TEST_F (IRLoader, ArrowsStepThroughTheWavFilesBesideTheLoadedOne)
{
    const auto irs = folder.folder.getChildFile ("irs");
    irs.createDirectory();
    for (const auto* name : { "b.wav", "a.wav", "c.wav", ".hidden.wav" })
        writeWav (irs.getChildFile (name));
    irs.getChildFile ("notes.txt").replaceWithText ("not an IR");
    irs.getChildFile ("folder.wav").createDirectory();

    playerChooses (20);
    dialogs->answer (irs.getChildFile ("b.wav"));
    GuiTest::runPendingMessages();
    juce::StringArray expectedSiblings;
    for (const auto* name : { "a.wav", "b.wav", "c.wav" })
        expectedSiblings.add (irs.getChildFile (name).getFullPathName());
    EXPECT_EQ (left().getSiblingFiles(), expectedSiblings);

    for (const auto& [button, expected] : { std::pair { &left().getNextButton(), "c.wav" },
                                            std::pair { &left().getNextButton(), "a.wav" },
                                            std::pair { &left().getPreviousButton(), "c.wav" } })
    {
        click (*button);
        EXPECT_EQ (processor->getCabinet().getLeftExternalIR(), irs.getChildFile (expected).getFullPathName());
        EXPECT_EQ (menu().getText(), juce::String (expected));
    }
    EXPECT_EQ (openDialogs(), 0u);
    EXPECT_EQ (leftIndex(), 20) << "stepping through files leaves the index alone";
}

// Keeps the shared worker busy until it goes, so a reload asked for meanwhile waits.
struct WorkerHold
{
    WorkerHold()
    {
        task.request();
        started.wait (5000);
    }
    ~WorkerHold() { release.signal(); }

    juce::SharedResourcePointer<Vantor::BackgroundWorker> worker;
    juce::WaitableEvent started, release;
    Vantor::BackgroundWorker::Task task { *worker, [this]
                                          {
                                              started.signal();
                                              release.wait (10000);
                                          } };
};

TEST_F (IRLoader, AClickWhileTheLastFileIsStillArrivingIsNotUndone)
{
    const auto irs = folder.folder.getChildFile ("irs");
    irs.createDirectory();
    for (const auto* name : { "a.wav", "b.wav", "c.wav" })
        writeWav (irs.getChildFile (name));
    auto& cabinet = processor->getCabinet();

    playerChooses (20);
    dialogs->answer (irs.getChildFile ("b.wav"));
    ASSERT_TRUE (cabinet.waitUntilIdle());
    GuiTest::runPendingMessages();

    // c is read and its news posted, but not yet delivered, when the player
    // clicks on to a; a cannot be read before that news arrives.
    click (left().getNextButton());
    ASSERT_TRUE (cabinet.waitUntilIdle());
    {
        WorkerHold hold;
        left().step (1); // as the arrow does, at once (a click is a posted message)
        GuiTest::runPendingMessages();
        EXPECT_EQ (cabinet.getStatus (true).externalPath, irs.getChildFile ("c.wav").getFullPathName());
        EXPECT_EQ (menu().getText(), juce::String ("a.wav"));
        EXPECT_EQ (left().getCurrentExternalPath(), irs.getChildFile ("a.wav").getFullPathName());
    }

    ASSERT_TRUE (cabinet.waitUntilIdle());
    GuiTest::runPendingMessages();
    EXPECT_EQ (cabinet.getStatus (true).externalPath, irs.getChildFile ("a.wav").getFullPathName());
    EXPECT_EQ (menu().getText(), juce::String ("a.wav"));
    click (left().getPreviousButton());
    EXPECT_EQ (cabinet.getLeftExternalIR(), irs.getChildFile ("c.wav").getFullPathName()) << "a step starts from a";
}

TEST_F (IRLoader, DisplayNamesUseThePlatformsPathRules)
{
    EXPECT_EQ (IRLoaderComponent::displayNameForPath ("C:\\IRs\\My Cab.wav"), "My Cab.wav");
    EXPECT_EQ (IRLoaderComponent::displayNameForPath (folder.folder.getChildFile ("My Cab.wav").getFullPathName()),
               "My Cab.wav");
    EXPECT_EQ (IRLoaderComponent::displayNameForPath ("My Cab.wav"), "My Cab.wav");
}

TEST_F (IRLoader, RestoredFileIsShownOnTheMessageThreadAndOnlyOnItsSide)
{
    const auto file = folder.folder.getChildFile ("Restored.wav");
    writeWav (file);
    auto& cabinet = processor->getCabinet();

    std::thread hostThread ([&cabinet, &file]
                            {
                                const auto path = file.getFullPathName();
                                cabinet.setLeftExternalIR (path);
                                cabinet.announceExternalIR (true);
                            });
    hostThread.join();
    EXPECT_EQ (menu().getSelectedItemIndex(), 5) << "nothing is touched on the host thread";

    GuiTest::runPendingMessages();
    EXPECT_EQ (menu().getText(), "Restored.wav");
    EXPECT_EQ (pages().getCabinetScene().getRightLoader().getMenu().getItemText (19), "<No Selected External IR>");
    EXPECT_EQ (openDialogs(), 0u);
}

TEST_F (IRLoader, ANewEditorShowsTheExternalFileInUse)
{
    const auto file = folder.folder.getChildFile ("Kept.wav");
    writeWav (file);
    processor->getCabinet().setRightExternalIR (file.getFullPathName());

    editor.reset();
    openEditor();
    auto& right = pages().getCabinetScene().getRightLoader();
    EXPECT_EQ (right.getMenu().getText(), "Kept.wav");
    EXPECT_EQ (right.getMenu().getSelectedItemIndex(), 19);
    EXPECT_EQ (menu().getSelectedItemIndex(), 5);
    EXPECT_EQ (processor->getCabinet().getRightExternalIR(), file.getFullPathName());
}

namespace
{
// Runs the processor until the cabinet has read what the parameters and
// paths ask for, then lets the panels hear of it.
void playUntilTheCabinetSettles (MainAudioProcessor& processor)
{
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    for (int round = 0; round < 3; ++round)
    {
        block.clear();
        processor.processBlock (block, midi);
        EXPECT_TRUE (processor.getCabinet().waitUntilIdle());
        GuiTest::runPendingMessages();
    }
}
} // namespace

TEST_F (IRLoader, AFileTheCabinetCannotUseIsNotShownAndTheReasonIs)
{
    const auto good = folder.folder.getChildFile ("good.wav");
    writeWav (good);
    const auto text = folder.folder.getChildFile ("text_renamed.wav");
    ASSERT_TRUE (text.replaceWithText ("these are not samples"));
    auto& cabinet = processor->getCabinet();

    // After a file: that file stays shown and playing.
    playerChooses (20);
    dialogs->answer (good);
    playUntilTheCabinetSettles (*processor);
    EXPECT_EQ (menu().getText(), "good.wav");
    EXPECT_FALSE (left().getMessage().isVisible());

    playerChooses (20);
    dialogs->answer (text);
    playUntilTheCabinetSettles (*processor);
    EXPECT_EQ (menu().getText(), "good.wav");
    EXPECT_EQ (cabinet.getLeftExternalIR(), good.getFullPathName());
    EXPECT_EQ (cabinet.getStatus (true).externalPath, good.getFullPathName());
    EXPECT_TRUE (left().getMessage().isVisible());
    EXPECT_TRUE (left().getMessage().getText().startsWith ("The file \"text_renamed.wav\" could not be used"))
        << left().getMessage().getText();

    // After a built-in entry: the menu goes back to it.
    playerChooses (7);
    playUntilTheCabinetSettles (*processor);
    left().getMessage().dismiss();
    playerChooses (20);
    dialogs->answer (text);
    playUntilTheCabinetSettles (*processor);
    EXPECT_EQ (menu().getSelectedItemIndex(), 7);
    EXPECT_EQ (leftIndex(), 7);
    EXPECT_EQ (cabinet.getStatus (true).builtInChoice, 7);
    EXPECT_EQ (cabinet.getLeftExternalIR(), "");
    EXPECT_TRUE (left().getMessage().isVisible());
    EXPECT_EQ (pages().getCabinetScene().getRightLoader().getMessage().isVisible(), false) << "only on its side";
}

TEST_F (IRLoader, APresetWhoseFileWasDeletedShowsTheBuiltInThatPlays)
{
    auto state = TestSupport::getStateAsXml (*processor);
    ASSERT_NE (state, nullptr);
    for (auto* child : state->getChildIterator())
        if (child->getStringAttribute ("id") == "leftImpulseResponseIndex")
            child->setAttribute ("value", (double) IRCatalogue::externalPlaceholderChoice);
    auto* customIRs = state->getChildByName ("CustomIRs");
    ASSERT_NE (customIRs, nullptr);
    customIRs->setAttribute ("LeftIR", folder.folder.getChildFile ("deleted.wav").getFullPathName());

    TestSupport::setStateFromXml (*processor, *state);
    playUntilTheCabinetSettles (*processor);

    const auto status = processor->getCabinet().getStatus (true);
    ASSERT_TRUE (IRCatalogue::isBuiltIn (status.builtInChoice));
    EXPECT_EQ (menu().getSelectedItemIndex(), status.builtInChoice);
    EXPECT_EQ (leftIndex(), status.builtInChoice);
    EXPECT_EQ (menu().getText(), IRCatalogue::getDisplayNames()[status.builtInChoice]);
    EXPECT_TRUE (left().getMessage().isVisible());
    EXPECT_TRUE (left().getMessage().getText().contains ("deleted.wav")) << left().getMessage().getText();
}

//==============================================================================
// Renders each page as the player sees it into out/ when VANTOR_RENDER_PAGES
// is set, for checking that every control sits on its painted marking.
using PageSnapshots = PagesFixture;

TEST_F (PageSnapshots, RenderEveryPage)
{
    const auto target = juce::SystemStats::getEnvironmentVariable ("VANTOR_RENDER_PAGES", {});
    if (target.isEmpty())
        GTEST_SKIP() << "set VANTOR_RENDER_PAGES to a folder to write the pictures";

    openEditor();
    const juce::File folder (juce::File::isAbsolutePath (target) ? target
                                                                 : juce::String (VANTOR_SOURCE_DIR) + "/" + target);
    folder.createDirectory();

    // Through the page buttons, as a player does, so the header shows which
    // page is up; at the smallest, the default, a middle and the largest size.
    for (const auto size : { Point (1200, 600), Point (1300, 650), Point (1500, 750), Point (2200, 1100) })
    {
        editor->setSize (size.x, size.y);

        for (const auto& [button, name] : { std::pair { MainEditor::ampButton, "amp" },
                                            std::pair { MainEditor::pedalsButton, "pedals" },
                                            std::pair { MainEditor::eqButton, "eq" },
                                            std::pair { MainEditor::cabinetButton, "cabinet" } })
        {
            auto& pageButton = editor->getPageButton (button);
            pageButton.mouseUp (GuiTest::leftClick (pageButton));
            GuiTest::runPendingMessages();
            const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
            const auto file = folder.getChildFile (juce::String ("page-") + name + "-" + juce::String (size.x) + "x"
                                                   + juce::String (size.y) + ".png");
            file.deleteFile();
            juce::FileOutputStream stream (file);
            ASSERT_TRUE (stream.openedOk());
            juce::PNGImageFormat().writeImageToStream (image, stream);
        }
    }
}

//==============================================================================
using ValueBubbles = PagesFixture;

TEST_F (ValueBubbles, TurningAnyKnobOrFaderShowsItsValueInABubbleOverTheEditor)
{
    setParameter ("presence", 2.0f);
    setParameter ("bandTwoEq", 15.0f);
    openEditor();
    auto& presence = pages().getAmpScene().getKnob (AmpSceneComponent::presenceKnob).getKnob();
    auto& fader = pages().getEqScene().getEq().getSlider (1).getKnob();
    auto& howlerMix = pages().getPedalsScene().getHowler().getMixKnob().getSlider();
    auto& inputKnob = editor->getInputLevels().getKnob().getSlider();

    struct Case
    {
        juce::Slider* slider;
        const char* textStart;
    };
    // A knob with no name or value beside it names itself in the bubble.
    for (const auto& c : { Case { &presence, "Presence 5.8 (+2.0 dB)" }, Case { &fader, "+15.0 dB" },
                           Case { &howlerMix, "" }, Case { &inputKnob, "0.0 dB" } })
    {
        SCOPED_TRACE (c.textStart);
        EXPECT_TRUE (c.slider->getTextFromValue (c.slider->getValue()).startsWith (c.textStart));

        static_cast<juce::Component&> (*c.slider).mouseDown (GuiTest::leftClick (*c.slider));
        auto* bubble = c.slider->getCurrentPopupDisplay();
        ASSERT_NE (bubble, nullptr);
        EXPECT_EQ (bubble->getParentComponent(), editor.get()) << "inside the editor, not a desktop window";
        EXPECT_TRUE (bubble->isVisible());
        static_cast<juce::Component&> (*c.slider).mouseUp (GuiTest::leftClick (*c.slider));
    }
}
