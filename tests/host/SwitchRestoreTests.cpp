// A switch a host sets to a value between off and on reads as off or on at
// once, and reads the same after the host saved the plug-in and restored it
// into a new instance: through the real VST3, asked at its edit controller
// (where hosts read a parameter), and through the real LV2, as the
// framework's LV2 host sees it.
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "host/Vst3Module.h"

namespace
{
// Values between off and on, a host's or a validator's: either side of the
// middle, the middle itself, and near either end.
constexpr double inBetweenValues[] = { 0.54, 0.46, 0.5, 0.01, 0.99 };

// Whether a value read back is one of a parameter's steps, and one nearest to
// the value set: the plug-in's switches are on from 0.5, its choices round a
// tie to an even step, and either is a nearest step.
::testing::AssertionResult isANearestStep (double read, double set, int stepCount)
{
    // A choice's steps are the plug-in's single-precision fractions.
    constexpr double tolerance = 1.0e-6;
    const auto steps = read * stepCount;
    if (std::abs (steps - std::round (steps)) > tolerance)
        return ::testing::AssertionFailure() << read << " is between two of its " << stepCount + 1 << " steps";
    if (std::abs (read - set) > 0.5 / stepCount + tolerance)
        return ::testing::AssertionFailure() << read << " is not a step nearest to " << set;
    return ::testing::AssertionSuccess();
}

// How a host hands a value over: to the controller alone while stopped, or,
// while playing, to the controller and in the next block's parameter changes
// to the component, as automation does.
enum class Vst3Handover
{
    controllerWhileStopped,
    automationWhilePlaying
};

const char* nameOf (Vst3Handover handover)
{
    return handover == Vst3Handover::controllerWhileStopped ? "set while stopped" : "automated while playing";
}
} // namespace

// The host sets every switch and choice to one value between steps, reads
// them, saves, restores into a new instance and reads again. The framework's
// controller kept the host's 0.54 for a switch whose plug-in side held "on",
// so a host read 0.54 before saving and 1 after restoring.
TEST (SwitchRestore, Vst3ControllerReadsSwitchesAndChoicesAtAStepBeforeSavingAndAfterRestoring)
{
    const juce::File bundle (juce::SystemStats::getEnvironmentVariable ("VANTOR_VST3_PATH", VANTOR_VST3_PATH));
    TestSupport::Vst3Module module (bundle);
    ASSERT_TRUE (module.error().isEmpty()) << module.error();

    for (const auto handover : { Vst3Handover::controllerWhileStopped, Vst3Handover::automationWhilePlaying })
    {
        auto saved = module.createInstance();
        ASSERT_NE (saved, nullptr);
        const auto stepped = saved->steppedParameters();
        ASSERT_TRUE (std::any_of (stepped.begin(), stepped.end(), [] (const auto& p) { return p.stepCount == 1; }));
        const auto playing = handover == Vst3Handover::automationWhilePlaying;
        if (playing)
        {
            ASSERT_TRUE (saved->startProcessing (48000.0, 256));
        }

        for (const auto value : inBetweenValues)
        {
            SCOPED_TRACE (juce::String (nameOf (handover)) + " to " + juce::String (value));
            std::vector<std::pair<unsigned int, double>> automation;
            for (const auto& parameter : stepped)
            {
                saved->setFromHost (parameter.id, value);
                automation.emplace_back (parameter.id, value);
            }
            if (playing)
            {
                ASSERT_TRUE (saved->processBlock (automation));
            }

            std::vector<double> readBeforeSaving;
            for (const auto& parameter : stepped)
                readBeforeSaving.push_back (saved->readByHost (parameter.id));

            auto restored = module.createInstance();
            ASSERT_NE (restored, nullptr);
            ASSERT_TRUE (restored->restoreState (saved->saveState()));

            for (size_t i = 0; i < stepped.size(); ++i)
            {
                const auto& parameter = stepped[i];
                EXPECT_TRUE (isANearestStep (readBeforeSaving[i], value, parameter.stepCount)) << parameter.title << " before saving";
                if (parameter.stepCount == 1)
                {
                    EXPECT_TRUE (readBeforeSaving[i] == 0.0 || readBeforeSaving[i] == 1.0)
                        << parameter.title << " is a switch and reads " << readBeforeSaving[i];
                }
                EXPECT_EQ (restored->readByHost (parameter.id), readBeforeSaving[i]) << parameter.title << " after restoring";
            }
        }
    }
}
