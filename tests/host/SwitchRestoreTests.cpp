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

#if JUCE_PLUGINHOST_LV2
// The same through the LV2, where a host reads the value it keeps itself:
// what it set, until the plug-in tells it otherwise in a block's output. The
// plug-in took the nearest step but did not say so, so the host kept its
// 0.54 and read 1 only after restoring.
TEST (SwitchRestore, Lv2HostReadsSwitchesAndChoicesAtAStepBeforeSavingAndAfterRestoring)
{
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::LV2PluginFormat());
    auto& format = *formats.getFormat (0);
    const juce::File bundle (juce::SystemStats::getEnvironmentVariable ("VANTOR_LV2_PATH", VANTOR_LV2_PATH));
    format.searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, VANTOR_LV2_URI);
    ASSERT_EQ (found.size(), 1) << "no plug-in " << VANTOR_LV2_URI << " in " << bundle.getFullPathName();

    constexpr int blockSize = 256;
    const auto create = [&]
    {
        juce::String error;
        auto plugin = formats.createPluginInstance (*found[0], 48000.0, blockSize, error);
        if (plugin != nullptr)
        {
            plugin->setBusesLayout ({ { juce::AudioChannelSet::stereo() }, { juce::AudioChannelSet::stereo() } });
            plugin->prepareToPlay (48000.0, blockSize);
        }
        return plugin;
    };
    // The host sends what it set at the start of a block and reads what the
    // plug-in says at its end.
    const auto processBlock = [] (juce::AudioPluginInstance& plugin)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin.processBlock (buffer, midi);
    };

    auto saved = create();
    ASSERT_NE (saved, nullptr);
    std::vector<juce::AudioProcessorParameter*> stepped;
    for (auto* parameter : saved->getParameters())
        if (parameter->isDiscrete() && parameter != saved->getBypassParameter())
            stepped.push_back (parameter);
    ASSERT_TRUE (std::any_of (stepped.begin(), stepped.end(), [] (const auto* p) { return p->isBoolean(); }));

    for (const auto value : inBetweenValues)
    {
        SCOPED_TRACE ("set to " + juce::String (value));
        for (auto* parameter : stepped)
            parameter->setValue ((float) value);
        processBlock (*saved);

        std::vector<double> readBeforeSaving;
        for (const auto* parameter : stepped)
            readBeforeSaving.push_back (parameter->getValue());

        juce::MemoryBlock state;
        saved->getStateInformation (state);
        auto restored = create();
        ASSERT_NE (restored, nullptr);
        restored->setStateInformation (state.getData(), (int) state.getSize());
        processBlock (*restored);

        for (size_t i = 0; i < stepped.size(); ++i)
        {
            const auto& parameter = *stepped[i];
            const auto name = parameter.getName (64);
            EXPECT_TRUE (isANearestStep (readBeforeSaving[i], (double) (float) value, parameter.getNumSteps() - 1)) << name << " before saving";
            if (parameter.isBoolean())
            {
                EXPECT_TRUE (readBeforeSaving[i] == 0.0 || readBeforeSaving[i] == 1.0) << name << " is a switch and reads " << readBeforeSaving[i];
            }
            EXPECT_EQ (restored->getParameters()[parameter.getParameterIndex()]->getValue(), readBeforeSaving[i]) << name << " after restoring";
        }
    }
}
#endif
