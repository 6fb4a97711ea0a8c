// Input-level calibration: a model file that says at what interface level it
// was captured (input_level_dbu) hears its input raised by the player's
// interface level less that one, so a guitar hits it as it hit the recorded
// gear; without either level it plays exactly as before. The level comes
// from the user's settings file (here always a temporary one) or, in the
// renderer, only from --input-level-dbu.
#include <cmath>
#include <optional>

#include <gtest/gtest.h>

#include "cli/RenderOptions.h"
#include "processor/InputLevelSetting.h"
#include "processor/ProgramChangeMap.h"
#include "stages/amp/AmpModelSlot.h"
#include "support/TestSupport.h"
#include "support/UserModelCases.h"
#include "RendererTestSupport.h"
#include "UserModelSlotTestSupport.h"

namespace
{
using namespace UserModelSlotTesting;
using Slot = Runner<AmpModelSlot>;

// The nano capture at 48 kHz (no converter in the way), made at the given
// level, or without one.
juce::File writeNanoAt (const juce::File& folder, const char* fileName, std::optional<double> capturedAtDbu)
{
    auto document = UserModelCases::document ("nano");
    if (capturedAtDbu.has_value())
        document["metadata"]["input_level_dbu"] = *capturedAtDbu;
    else
        document["metadata"].erase ("input_level_dbu");
    const auto file = folder.getChildFile (fileName);
    file.replaceWithText (document.dump());
    return file;
}

std::vector<float> playThroughAmp (const juce::File& model, std::optional<double> interfaceDbu,
                                   const std::vector<float>& input)
{
    Slot stage (48000.0);
    stage.slot.getLoader().setInterfaceInputLevel (interfaceDbu);
    stage.play (model);
    EXPECT_TRUE (stage.slot.playsUserModel());
    return stage.run (input);
}
} // namespace

TEST (InputCalibration, TheGainIsTheInterfaceLevelLessTheCapturesLevel)
{
    struct Case { std::optional<double> interfaceDbu, fileDbu; double expectedDb; };
    for (const auto& [interfaceDbu, fileDbu, expectedDb] :
         { Case { 12.0, 6.0, 6.0 }, Case { 6.0, 12.0, -6.0 }, Case { 18.0, 18.0, 0.0 }, Case { -10.0, 4.0, -14.0 },
           Case { std::nullopt, 12.0, 0.0 }, Case { 12.0, 1.0e6, 0.0 }, Case { 12.0, std::nullopt, 0.0 }, Case { std::nullopt, std::nullopt, 0.0 } })
    {
        const auto gain = UserModelLoader::inputGainFor (interfaceDbu, fileDbu);
        EXPECT_NEAR (20.0 * std::log10 ((double) gain), expectedDb, 1.0e-5)
            << interfaceDbu.value_or (-999.0) << " against " << fileDbu.value_or (-999.0);
    }

    struct Level { std::optional<double> given; bool kept; };
    for (const auto& [given, kept] : { Level { 24.0, true }, Level { -20.0, true }, Level { 40.0, true },
                                       Level { 40.5, false }, Level { -21.0, false }, Level { std::nan (""), false },
                                       Level { std::nullopt, false } })
        EXPECT_EQ (UserModelLoader::checkedInterfaceLevel (given).has_value(), kept) << given.value_or (-999.0);
}

// Calibrated, the capture's output is the uncalibrated capture fed the input
// scaled by the gain; a calibration without the file's level, or a file's
// level without a calibration, leaves every sample as it was.
TEST (InputCalibration, TheModelHearsItsInputScaledByTheGain)
{
    TestSupport::TemporaryFolder temp;
    const auto at6 = writeNanoAt (temp.folder, "at6.nam", 6.0);
    const auto unlevelled = writeNanoAt (temp.folder, "unlevelled.nam", std::nullopt);
    const auto input = guitarLike (9600, 48000.0);
    const auto uncalibrated = playThroughAmp (at6, std::nullopt, input);

    struct Case { double interfaceDbu; double gainDb; };
    for (const auto& [interfaceDbu, gainDb] : { Case { 12.0, 6.0 }, Case { 0.0, -6.0 } })
    {
        const auto gain = (float) std::pow (10.0, gainDb / 20.0);
        auto scaled = input;
        for (auto& sample : scaled)
            sample *= gain;
        const auto expected = playThroughAmp (at6, std::nullopt, scaled);
        const auto calibrated = playThroughAmp (at6, interfaceDbu, input);
        float largest = 0.0f, peak = 0.0f;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            largest = std::max (largest, std::abs (calibrated[i] - expected[i]));
            peak = std::max (peak, std::abs (expected[i]));
        }
        EXPECT_GT (peak, 0.0f);
        EXPECT_LT (largest, 1.0e-5f * std::max (1.0f, peak)) << interfaceDbu;
        EXPECT_NE (calibrated, uncalibrated) << interfaceDbu;
    }

    EXPECT_EQ (playThroughAmp (unlevelled, 12.0, input), playThroughAmp (unlevelled, std::nullopt, input));
    EXPECT_EQ (playThroughAmp (at6, 6.0, input), uncalibrated);
}

TEST (InputCalibration, TheSettingsFileKeepsAPlausibleLevel)
{
    TestSupport::TemporaryFolder temp;
    const auto file = temp.folder.getChildFile ("Vantor.settings");
    EXPECT_FALSE (InputLevelSetting::read (file).has_value());

    InputLevelSetting::write (file, 18.0);
    EXPECT_EQ (InputLevelSetting::read (file), 18.0);
    InputLevelSetting::write (file, std::nullopt);
    EXPECT_FALSE (InputLevelSetting::read (file).has_value());

    struct Case { const char* text; std::optional<double> read; };
    for (const auto& [text, read] : { Case { "+4", 4.0 }, Case { "-10.5", -10.5 }, Case { "loud", std::nullopt },
                                      Case { "", std::nullopt }, Case { "100", std::nullopt } })
    {
        juce::PropertiesFile settings (file, ProgramChangeMap::getSettingsOptions());
        settings.setValue (InputLevelSetting::key, juce::String (text));
        ASSERT_TRUE (settings.saveIfNeeded());
        EXPECT_EQ (InputLevelSetting::read (file), read) << text;
    }
}

TEST (InputCalibration, TheRendererTakesTheLevelOnlyFromItsFlag)
{
    struct Case { const char* value; std::optional<double> level; };
    for (const auto& [value, level] : { Case { "12", 12.0 }, Case { "-6.5", -6.5 }, Case { "+4", 4.0 },
                                        Case { "x", std::nullopt }, Case { "41", std::nullopt }, Case { "", std::nullopt } })
    {
        Vantor::Cli::Options options;
        const auto failed = Vantor::Cli::parseOptions ({ "--input-level-dbu", value, "in.wav", "out.wav" }, options);
        EXPECT_EQ (! failed.has_value(), level.has_value()) << value;
        EXPECT_EQ (options.inputLevelDbu, level) << value;
    }
    Vantor::Cli::Options unset;
    ASSERT_FALSE (Vantor::Cli::parseOptions ({ "in.wav", "out.wav" }, unset));
    EXPECT_FALSE (unset.inputLevelDbu.has_value());

    TestSupport::TemporaryFolder temp;
    const auto input = temp.folder.getChildFile ("in.wav");
    RendererTestSupport::writeWav (input, 1, 48000.0, 4800);
    const auto model = writeNanoAt (temp.folder, "at6.nam", 6.0);
    const auto renderWith = [&] (const juce::StringArray& extra, const char* name)
    {
        const auto output = temp.folder.getChildFile (name);
        juce::StringArray arguments { "--amp-model", model.getFullPathName() };
        arguments.addArray (extra);
        arguments.addArray ({ input.getFullPathName(), output.getFullPathName() });
        const auto run = RendererTestSupport::render (arguments);
        EXPECT_EQ (run.exitCode, 0) << run.err;
        juce::MemoryBlock bytes;
        EXPECT_TRUE (output.loadFileAsData (bytes));
        return bytes;
    };
    const auto plain = renderWith ({}, "plain.wav");
    EXPECT_EQ (renderWith ({ "--input-level-dbu", "6" }, "same.wav"), plain);
    EXPECT_NE (renderWith ({ "--input-level-dbu", "18" }, "hotter.wav"), plain);
}
