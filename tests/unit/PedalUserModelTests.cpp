// A user's pedal capture in the Faux-tin: played as its own engine plays it,
// the Overdrive knob as the model's knob or as a capture's input drive, a bad
// file refused with the built-in pedal playing on, swapped while the whole
// processor plays without allocating on the audio thread, the latency kept
// true, the session remembering the file, and the renderer's --pedal-model.
#include <cmath>

#include <gtest/gtest.h>

#include "dsp/neural/user/ModelEngine.h"
#include "dsp/neural/user/ModelFileReader.h"
#include "plugin/MainAudioProcessor.h"
#include "stages/pedals/PedalModelSlot.h"
#include "support/AllocationCounter.h"
#include "support/TestSupport.h"
#include "support/UserModelCases.h"
#include "GuiTestHelpers.h"
#include "RendererTestSupport.h"
#include "UserModelSlotTestSupport.h"

namespace
{
using namespace UserModelSlotTesting;
using Pedal = Runner<PedalModelSlot>;

float loudnessGainFor (const Vantor::UserModels::ModelInfo& info)
{
    if (! info.loudnessDb.has_value())
        return 1.0f;
    return (float) std::pow (10.0, (PedalModelSlot::builtInLoudnessDb - *info.loudnessDb) / 20.0);
}

UserModelLoader& pedalLoader (MainProcessor& processor)
{
    return processor.getPedals().getTS808().getModelSlot().getLoader();
}

bool waitForPedalModel (MainProcessor& processor)
{
    return processor.getPedals().getTS808().getModelSlot().waitUntilIdle();
}
} // namespace

// The slot plays a capture exactly as the capture's own engine does when made
// for the pedal: held to the built-in pedal's latency, at the built-in
// pedal's loudness, with unity drive at the Overdrive knob's default. At
// another rate than the model's, and at the model's own.
TEST (PedalUserModel, PlaysTheCaptureAsItsEngineMadeForThePedal)
{
    struct Case { const char* model; double hostRate; float knob; };
    for (const auto& [name, hostRate, knob] : { Case { "nano", 48000.0, 0.2f }, Case { "lstm-1x24", 44100.0, 0.7f },
                                                Case { "vantor-knob-12", 48000.0, 0.35f } })
    {
        TestSupport::TemporaryFolder temp;
        Pedal pedal (hostRate, 1, knob);
        pedal.play (writeModel (temp.folder, name));
        ASSERT_TRUE (pedal.slot.playsUserModel()) << name;

        auto loaded = Vantor::UserModels::readModelDocument (UserModelCases::document (name));
        ASSERT_NE (loaded.model, nullptr);
        auto engine = Vantor::UserModels::ModelEngine::make (*loaded.model, hostRate, blockSize, 1,
                                                             pedal.slot.getBuiltIn().getLatencySamples(),
                                                             loudnessGainFor (loaded.model->getInfo()),
                                                             PedalModelSlot::overdriveAtUnity);
        ASSERT_NE (engine, nullptr);

        const auto input = guitarLike ((int) (0.1 * hostRate), hostRate);
        const auto output = pedal.run (input);
        auto expected = input;
        for (size_t start = 0; start < expected.size(); start += blockSize)
        {
            float* channels[] = { expected.data() + start };
            engine->process (channels, 1, (int) std::min ((size_t) blockSize, expected.size() - start), knob);
        }
        EXPECT_EQ (output, expected) << name << " at " << hostRate;
        EXPECT_EQ (pedal.slot.getLatencySamples(), engine->getLatencySamples()) << name;
    }
}

// What the Overdrive knob means to a model, at the model's rate (no
// converter in the way): a model with a knob input hears it as is and its
// input at unity; a capture without one hears the knob as its input drive,
// unity at the knob's default 0.2, 12 dB down at 0 and 12 dB up at 1.
TEST (PedalUserModel, TheOverdriveKnobIsTheModelsKnobOrTheCapturesDrive)
{
    struct Case { const char* model; float knob; float inputDb; };
    const Case cases[] = {
        { "lstm-1x24", 0.2f, 0.0f }, { "lstm-1x24", 0.0f, -12.0f }, { "lstm-1x24", 1.0f, 12.0f },
        { "lstm-1x24", 0.6f, 6.0f }, { "lstm-1x24", 0.1f, -6.0f },
        { "vantor-knob-12", 0.2f, 0.0f }, { "vantor-knob-12", 0.9f, 0.0f },
    };
    constexpr double rate = 48000.0;
    for (const auto& c : cases)
    {
        TestSupport::TemporaryFolder temp;
        Pedal pedal (rate, 1, c.knob);
        pedal.play (writeModel (temp.folder, c.model));
        const auto input = guitarLike (4800, rate);
        // Twice: the drive ramps to the knob's value over the first block.
        pedal.run (input);
        const auto output = pedal.run (input);

        auto loaded = Vantor::UserModels::readModelDocument (UserModelCases::document (c.model));
        ASSERT_NE (loaded.model, nullptr);
        ASSERT_EQ (loaded.model->getInfo().sampleRateHz, rate);
        std::vector<float> driven (input.size()), expected (input.size());
        const auto drive = std::pow (10.0f, c.inputDb / 20.0f);
        for (int pass = 0; pass < 2; ++pass)
        {
            for (size_t i = 0; i < input.size(); ++i)
                driven[i] = input[i] * drive;
            loaded.model->process (driven.data(), expected.data(), (int) input.size(), c.knob);
        }
        const auto gain = loudnessGainFor (loaded.model->getInfo());

        // The slot's output is delayed by its latency: its tail is the first
        // pass's end, its head the second pass's start.
        const auto latency = (size_t) pedal.slot.getLatencySamples();
        float largest = 0.0f;
        for (size_t i = latency; i < output.size(); ++i)
            largest = std::max (largest, std::abs (output[i] - gain * expected[i - latency]));
        EXPECT_LT (largest, 1.0e-4f) << c.model << " at " << c.knob;
    }
}

// A file that cannot be used is refused with its reason, and the built-in
// pedal goes on exactly as if nothing had been asked.
TEST (PedalUserModel, ABadFileLeavesTheBuiltInPedalPlayingWithItsReason)
{
    TestSupport::TemporaryFolder temp;
    const auto truncated = temp.folder.getChildFile ("cut.nam");
    truncated.replaceWithText (UserModelCases::document ("nano").dump().substr (0, 200));
    const auto empty = temp.folder.getChildFile ("empty.nam");
    empty.replaceWithText ("{ \"version\": \"0.5.4\" }");
    const auto folder = temp.folder.getChildFile ("a folder.nam");
    folder.createDirectory();

    auto tried = TestSupport::makePreparedProcessor (1, 1, 48000.0, blockSize);
    auto untouched = TestSupport::makePreparedProcessor (1, 1, 48000.0, blockSize);
    for (auto* processor : { tried.get(), untouched.get() })
        TestSupport::setParameter (*processor, "pluginEnabledTS808", 1.0f);

    struct Case { juce::File file; const char* reason; };
    int played = 0;
    for (const auto& [file, reason] : { Case { truncated, "not valid JSON" }, Case { empty, "could not be used" },
                                        Case { folder, "it is a folder" },
                                        Case { temp.folder.getChildFile ("gone.nam"), "could not be found" } })
    {
        pedalLoader (*tried).request (file.getFullPathName());
        ASSERT_TRUE (waitForPedalModel (*tried));
        const auto status = pedalLoader (*tried).getStatus();
        EXPECT_TRUE (status.playsBuiltIn()) << reason;
        EXPECT_TRUE (status.problem.contains (reason)) << status.problem;
        EXPECT_FALSE (status.problem.containsChar ('\n'));

        juce::MidiBuffer midi;
        for (int block = 0; block < 4; ++block, ++played)
        {
            juce::AudioBuffer<float> a (1, blockSize), b (1, blockSize);
            TestSupport::fillSine (a, 0, 110.0, 48000.0, 0.3f, played * blockSize);
            b.makeCopyOf (a);
            tried->processBlock (a, midi);
            untouched->processBlock (b, midi);
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << reason << " block " << block;
        }
    }
}

// Swapping pedal models in the whole processor while it plays, the pedal
// switched off and on between: the audio thread allocates nothing. Built-in,
// a WaveNet at another rate, an LSTM, and back to the built-in model.
TEST (PedalUserModel, SwapsDuringPlaybackWithoutAllocating)
{
    TestSupport::TemporaryFolder temp;
    constexpr double rate = 48000.0;
    auto processor = TestSupport::makePreparedProcessor (1, 2, rate, blockSize);
    TestSupport::setParameter (*processor, "pluginEnabledTS808", 1.0f);
    const juce::File files[] = { writeModel (temp.folder, "nano"), writeModel (temp.folder, "lstm-1x24"), juce::File() };

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    size_t allocations = 0;
    int played = 0;
    for (const auto& file : files)
    {
        pedalLoader (*processor).request (file.getFullPathName());
        int blocksAfter = 0;
        for (int blocks = 0; blocks < 4000 && blocksAfter < 40; ++blocks)
        {
            if (pedalLoader (*processor).waitForRequested (0))
                ++blocksAfter;
            if (blocksAfter == 10 || blocksAfter == 20)
                TestSupport::setParameter (*processor, "pluginEnabledTS808", blocksAfter == 10 ? 0.0f : 1.0f);
            buffer.clear();
            TestSupport::fillSine (buffer, 0, 110.0, rate, 0.3f, played * blockSize);
            AllocationCounter::Scope scope;
            processor->processBlock (buffer, midi);
            allocations += scope.allocations();
            ++played;
        }
        EXPECT_TRUE (TestSupport::allFinite (buffer));
        EXPECT_EQ (processor->getPedals().getTS808().getModelSlot().playsUserModel(), file != juce::File());
    }
    EXPECT_EQ (allocations, 0u);
}

// The pedal's latency is the built-in model's unless a capture needs more
// (another rate than the host's), the processor reports it, and switched off
// the pedal passes its input at exactly that latency, whichever model plays.
TEST (PedalUserModel, TheLatencyStaysTrueSwitchedOnOrOff)
{
    TestSupport::TemporaryFolder temp;
    constexpr double rate = 48000.0;
    auto processor = TestSupport::makePreparedProcessor (1, 2, rate, blockSize);
    auto& ts808 = processor->getPedals().getTS808();
    const auto builtIn = ts808.getLatencySamples();
    const auto reportedWithBuiltIn = processor->getLatencySamples();
    ASSERT_GT (builtIn, 0);

    struct Case { const char* model; bool needsMore; };
    for (const auto& [name, needsMore] : { Case { "lstm-1x24", false }, Case { "nano", true }, Case { nullptr, false } })
    {
        const auto file = name != nullptr ? writeModel (temp.folder, name) : juce::File();
        pedalLoader (*processor).request (file.getFullPathName());
        ASSERT_TRUE (waitForPedalModel (*processor));
        const auto latency = ts808.getLatencySamples();
        EXPECT_EQ (latency > builtIn, needsMore) << (name != nullptr ? name : "built-in");
        EXPECT_EQ (processor->getPedals().getLatencySamples(), latency);
        // The host hears of it on the message thread once the model is ready.
        GuiTest::runPendingMessages();
        EXPECT_EQ (processor->getLatencySamples(), reportedWithBuiltIn + latency - builtIn);

        // Bypassed: a click comes out at the latency, as the board's and the
        // processor's delays expect. The processor is not playing, so the
        // test drives its pedal's slot itself.
        auto& slot = ts808.getModelSlot();
        std::vector<float> samples ((size_t) (4 * blockSize), 0.0f), right (samples.size(), 0.0f);
        samples[(size_t) blockSize] = right[(size_t) blockSize] = 1.0f;
        for (size_t start = 0; start < samples.size(); start += blockSize)
        {
            float* channels[] = { samples.data() + start, right.data() + start };
            juce::dsp::AudioBlock<float> block (channels, 2, (size_t) blockSize);
            juce::dsp::ProcessContextReplacing<float> context (block);
            context.isBypassed = true;
            slot.process (context);
        }
        const auto peak = std::max_element (samples.begin(), samples.end(),
                                            [] (float a, float b) { return std::abs (a) < std::abs (b); });
        EXPECT_EQ (peak - samples.begin(), blockSize + latency) << (name != nullptr ? name : "built-in");
    }
}

// The session stores the pedal model beside the amp's, in an element of its
// own: restored, the file plays if it is there with the same content;
// otherwise the built-in pedal plays and the status says why. A document
// without the element plays the built-in pedal.
TEST (PedalUserModel, TheSessionRemembersThePedalModelFile)
{
    for (const auto& c : sessionCases ("nano"))
    {
        TestSupport::TemporaryFolder temp;
        const auto file = writeModel (temp.folder, "lstm-1x24");
        const auto ampFile = writeModel (temp.folder, "lstm-3x8");
        juce::MemoryBlock block;
        {
            MainAudioProcessor source;
            pedalLoader (source).request (file.getFullPathName());
            source.getAmp().loadUserModel (ampFile.getFullPathName());
            ASSERT_TRUE (waitForPedalModel (source) && source.getAmp().waitForUserModel());
            source.getStateInformation (block);
            const auto xml = TestSupport::getStateAsXml (source);
            const auto* element = xml->getChildByName (MainProcessor::pedalModelTag);
            ASSERT_NE (element, nullptr);
            EXPECT_EQ (element->getStringAttribute ("path"), file.getFullPathName());
            EXPECT_EQ (element->getStringAttribute ("hash"), pedalLoader (source).getStatus().hash);
        }
        c.change (file);

        MainAudioProcessor restored;
        restored.setStateInformation (block.getData(), (int) block.getSize());
        ASSERT_TRUE (waitForPedalModel (restored) && restored.getAmp().waitForUserModel());
        const auto status = pedalLoader (restored).getStatus();
        EXPECT_EQ (status.path, c.plays ? file.getFullPathName() : juce::String()) << c.what;
        EXPECT_TRUE (status.problem.contains (c.reason)) << c.what << ": " << status.problem;
        EXPECT_EQ (status.problem.contains ("the built-in pedal plays"), ! c.plays) << c.what << ": " << status.problem;
        EXPECT_EQ (restored.getAmp().getUserModelStatus().path, ampFile.getFullPathName()) << c.what;

        // A document of a build before pedal models: the built-in pedal.
        auto older = TestSupport::getStateAsXml (restored);
        older->deleteAllChildElementsWithTagName (MainProcessor::pedalModelTag);
        TestSupport::setStateFromXml (restored, *older);
        ASSERT_TRUE (waitForPedalModel (restored));
        EXPECT_TRUE (pedalLoader (restored).getStatus().playsBuiltIn()) << c.what;
    }
}

// The renderer plays a capture in the Faux-tin with --pedal-model, and stops
// with the file's reason when it cannot.
TEST (PedalUserModel, TheRendererTakesAPedalModel)
{
    expectTheRendererPlaysAModelWith ("--pedal-model", "lstm-1x24", { "--set", "pluginEnabledTS808=on" },
                                      "cannot use pedal model");
    const auto missingValue = RendererTestSupport::render ({ "--pedal-model" });
    EXPECT_NE (missingValue.exitCode, 0);
    EXPECT_NE (missingValue.err.find ("--pedal-model needs a model file"), std::string::npos) << missingValue.err;
}
