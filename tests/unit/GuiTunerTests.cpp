// The tuner's display and mute switch on the EQ page, driven headless.
#include "GuiTestHelpers.h"
#include "gui/MainEditor.h"
#include "gui/TunerDisplay.h"
#include "processor/TunerTap.h"
#include "support/TestSupport.h"

using namespace Gui;

namespace
{
constexpr double sampleRate = 48000.0;

struct TunerDisplayFixture : ::testing::Test
{
    TunerDisplayFixture()
    {
        tap.prepare (sampleRate);
        display = std::make_unique<TunerDisplay> (tap);
        display->setBounds (0, 0, 180, 24);
    }

    // What the audio thread would hand over in `seconds`, one refresh at a time.
    void play (double frequency, float amplitude, double seconds)
    {
        const auto hop = (int) (sampleRate / TunerDisplay::refreshHz);
        std::vector<float> block ((size_t) hop);
        for (int refresh = 0; refresh < (int) (seconds * TunerDisplay::refreshHz); ++refresh)
        {
            for (int i = 0; i < hop; ++i, ++position)
                block[(size_t) i] = amplitude * (float) std::sin (2.0 * TestSupport::pi * frequency * (double) position / sampleRate);
            tap.capture (block.data(), hop);
            display->refresh();
        }
    }

    void clickAt (float x)
    {
        auto event = GuiTest::mouseEvent (*display, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), { x, 12.0f });
        display->mouseDown (event);
    }

    static int countLitPixels (const juce::Image& image)
    {
        int lit = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto pixel = image.getPixelAt (x, y);
                lit += pixel.getRed() > 150 && pixel.getBlue() < 120 ? 1 : 0;
            }
        return lit;
    }

    TunerTap tap;
    std::unique_ptr<TunerDisplay> display;
    juce::int64 position = 0;
};
} // namespace

TEST_F (TunerDisplayFixture, ShowsTheNoteOfAToneAndTheReferenceInSilence)
{
    EXPECT_EQ (display->getShownText(), "A 440.0");
    const auto idleLit = countLitPixels (GuiTest::render (*display));
    EXPECT_GT (idleLit, 0);

    // E2 twelve cents sharp.
    play (82.41 * std::pow (2.0, 12.0 / 1200.0), 0.2f, 0.4);
    EXPECT_EQ (display->getShownText(), "E2 +12");
    const auto image = GuiTest::render (*display);
    EXPECT_GT (countLitPixels (image), 0);

    // Silence lets the note go after a short hold.
    play (0.0, 0.0f, 0.1);
    EXPECT_TRUE (display->getReading().hasNote);
    play (0.0, 0.0f, 0.3);
    EXPECT_EQ (display->getShownText(), "A 440.0");

    play (233.08, 0.2f, 0.4);
    EXPECT_EQ (display->getShownText(), "A#3 0");
}

TEST_F (TunerDisplayFixture, GlassCoversItsWholeWindow)
{
    // Fully opaque inside the rounded corners, so the picture's own
    // "A 440.0" never shows through.
    const auto image = GuiTest::render (*display);
    for (int y = 2; y < image.getHeight() - 2; ++y)
        for (int x = 2; x < image.getWidth() - 2; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 255) << x << ", " << y;
}

TEST_F (TunerDisplayFixture, ClickingTheReferenceStepsItWithinItsRange)
{
    clickAt (150.0f);
    EXPECT_FLOAT_EQ (tap.getReferencePitch(), 440.5f);
    EXPECT_EQ (display->getShownText(), "A 440.5");

    clickAt (20.0f);
    clickAt (20.0f);
    EXPECT_FLOAT_EQ (tap.getReferencePitch(), 439.5f);

    auto event = GuiTest::leftClick (*display);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 1.0f;
    display->mouseWheelMove (event, wheel);
    EXPECT_FLOAT_EQ (tap.getReferencePitch(), 439.6f);

    // On the number between the arrows.
    display->mouseDoubleClick (GuiTest::mouseEvent (*display, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                                    { 90.0f, 12.0f }));
    EXPECT_FLOAT_EQ (tap.getReferencePitch(), 440.0f);

    for (int i = 0; i < 50; ++i)
        clickAt (20.0f);
    EXPECT_FLOAT_EQ (tap.getReferencePitch(), TunerTap::lowestReferenceHz);
    EXPECT_EQ (display->getShownText(), "A 430.0");

    // The reference belongs to the session, not to this display.
    display = std::make_unique<TunerDisplay> (tap);
    EXPECT_EQ (display->getShownText(), "A 430.0");
}

TEST_F (TunerDisplayFixture, ANoteIsNamedAgainstTheNewReferenceAtOnce)
{
    play (440.0, 0.2f, 0.4);
    ASSERT_EQ (display->getShownText(), "A4 0");

    // The first click on a note only shows the reference; the next one moves it.
    clickAt (150.0f);
    EXPECT_FLOAT_EQ (tap.getReferencePitch(), 440.0f);
    EXPECT_TRUE (display->isShowingReference());
    clickAt (150.0f);
    EXPECT_FLOAT_EQ (tap.getReferencePitch(), 440.5f);
    EXPECT_NEAR (display->getReading().cents, -1.97f, 0.1f);
}

TEST_F (TunerDisplayFixture, MuteSwitchMutesUntilTheEditorCloses)
{
    auto mute = std::make_unique<TunerMuteSwitch> (tap);
    EXPECT_FALSE (mute->getToggleState());

    mute->triggerClick();
    GuiTest::runPendingMessages();
    EXPECT_TRUE (tap.isMuted());
    mute->triggerClick();
    GuiTest::runPendingMessages();
    EXPECT_FALSE (tap.isMuted());

    mute->triggerClick();
    GuiTest::runPendingMessages();
    EXPECT_TRUE (tap.isMuted());
    mute.reset();
    EXPECT_FALSE (tap.isMuted());
}

TEST (TunerOnTheEqPage, SitsOnThePicturesDisplayWindowAtEverySize)
{
    auto processor = TestSupport::makePreparedProcessor (2, 2);
    MainEditor editor (*processor, std::make_unique<GuiTest::ScriptedFileDialogs>());
    auto& scene = editor.getPages().getEqScene();

    for (const auto& size : { juce::Point<int> (1300, 650), juce::Point<int> (1200, 600), juce::Point<int> (2200, 1100) })
    {
        editor.setSize (size.x, size.y);
        const auto scale = (float) size.x / 1300.0f;
        const auto window = juce::Rectangle<float> (560.0f, 493.25f, 180.0f, 24.0f) * scale;

        const auto display = scene.getTunerDisplay().getBounds().toFloat();
        EXPECT_TRUE (display.contains (window)) << size.x;
        EXPECT_LT (display.getWidth(), window.getWidth() + 2.0f) << size.x;

        // The switch sits on the same rack unit, beside the window.
        const auto mute = scene.getTunerMute().getBounds().toFloat();
        EXPECT_FALSE (mute.intersects (display)) << size.x;
        EXPECT_GT (mute.getY(), 483.0f * scale) << size.x;
        EXPECT_LT (mute.getBottom(), 527.5f * scale) << size.x;
        EXPECT_FALSE (mute.intersects (scene.getEq().getBounds().toFloat())) << size.x;
    }
}

// With VANTOR_RENDER_PAGES set, writes the EQ page with a note on the tuner,
// and a close-up of the rack unit (idle and with the note), for looking at.
TEST (TunerOnTheEqPage, RenderWithANote)
{
    const auto target = juce::SystemStats::getEnvironmentVariable ("VANTOR_RENDER_PAGES", {});
    if (target.isEmpty())
        GTEST_SKIP() << "set VANTOR_RENDER_PAGES to a folder to write the pictures";

    const juce::File folder (juce::File::isAbsolutePath (target) ? target : juce::String (VANTOR_SOURCE_DIR) + "/" + target);
    folder.createDirectory();
    const auto write = [&folder] (const juce::Image& image, const char* name) {
        const auto file = folder.getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        juce::PNGImageFormat().writeImageToStream (image, stream);
    };

    auto processor = TestSupport::makePreparedProcessor (2, 2);
    MainEditor editor (*processor, std::make_unique<GuiTest::ScriptedFileDialogs>());
    auto& scene = editor.getPages().getEqScene();
    const juce::Rectangle<int> unit (520, 478, 320, 55);
    const auto closeUp = [&scene, &unit] {
        return scene.createComponentSnapshot (unit, true, 1.0f).rescaled (unit.getWidth() * 4, unit.getHeight() * 4);
    };
    write (closeUp(), "tuner-idle.png");

    // F#2 eighteen cents flat, through the processor as the audio thread plays it.
    auto& tap = processor->getTuner();
    std::vector<float> block (1600);
    for (int refresh = 0; refresh < 15; ++refresh)
    {
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = 0.2f * (float) std::sin (2.0 * TestSupport::pi * 91.58 * (double) (refresh * 1600 + (int) i) / 48000.0);
        tap.capture (block.data(), (int) block.size());
        scene.getTunerDisplay().refresh();
    }
    scene.getTunerMute().setToggleState (true, juce::sendNotificationSync);
    write (closeUp(), "tuner-note.png");
    write (scene.createComponentSnapshot (scene.getLocalBounds(), true, 1.0f), "page-eq-tuner.png");
}
