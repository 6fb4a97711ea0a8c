// A user's model file in the amp slot: played at its own rate between the
// converters, loaded on the shared worker and swapped in during playback
// without allocating on the audio thread or a burst, bad files refused with
// the old model playing, the session remembering the file, and the renderer's
// --amp-model. The files are the exporter's (tests/support/UserModelCases.h).
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "dsp/neural/ResamplingStage.h"
#include "dsp/neural/user/ModelFileReader.h"
#include "plugin/MainAudioProcessor.h"
#include "stages/amp/AmpModelSlot.h"
#include "support/AllocationCounter.h"
#include "support/TestSupport.h"
#include "support/UserModelCases.h"
#include "RendererTestSupport.h"
#include "UserModelSlotTestSupport.h"

namespace
{
using namespace UserModelSlotTesting;
using Slot = Runner<AmpModelSlot>;
} // namespace

// The slot's output is the model run over the input converted to its rate and
// back, scaled by the loudness normalisation and delayed by the reported
// latency; at the model's own rate no converter is in the way.
TEST (AmpUserModel, PlaysTheModelBetweenTheConvertersAtItsOwnRate)
{
    struct Case { const char* model; double hostRate; };
    for (const auto& [name, hostRate] : { Case { "nano", 48000.0 }, Case { "lstm-1x24", 44100.0 }, Case { "nano", 44100.0 } })
    {
        TestSupport::TemporaryFolder temp;
        Slot stage (hostRate);
        stage.play (writeModel (temp.folder, name));
        ASSERT_TRUE (stage.slot.playsUserModel()) << name;

        auto loaded = Vantor::UserModels::readModelDocument (UserModelCases::document (name));
        ASSERT_NE (loaded.model, nullptr);
        const auto modelRate = loaded.model->getInfo().sampleRateHz;
        const auto gain = (float) std::pow (10.0, (AmpModelSlot::builtInLoudnessDb - *loaded.model->getInfo().loudnessDb) / 20.0);

        const auto input = guitarLike ((int) (0.2 * hostRate), hostRate);
        const auto output = stage.run (input);

        // The same blocks through a pair of converters and the model by hand.
        RateConverter up, down;
        ASSERT_TRUE (up.prepare (hostRate, modelRate / hostRate) && down.prepare (hostRate, hostRate / modelRate));
        std::vector<float> expected;
        std::vector<float> internal (4096), modelOut (4096), back (4096);
        for (size_t start = 0; start < input.size(); start += blockSize)
        {
            const auto length = (int) std::min ((size_t) blockSize, input.size() - start);
            const auto count = up.convert (input.data() + start, length, internal.data(), (int) internal.size());
            loaded.model->process (internal.data(), modelOut.data(), count, 0.5f);
            for (int i = 0; i < count; ++i)
                modelOut[(size_t) i] *= gain;
            const auto produced = down.convert (modelOut.data(), count, back.data(), (int) back.size());
            expected.insert (expected.end(), back.begin(), back.begin() + produced);
        }

        const auto latency = (size_t) stage.slot.getLatencySamples();
        EXPECT_GE (latency, (size_t) stage.slot.getBuiltIn().getLatencySamples());
        float largest = 0.0f;
        for (size_t i = latency; i < output.size() && i - latency < expected.size(); ++i)
            largest = std::max (largest, std::abs (output[i] - expected[i - latency]));
        for (size_t i = 0; i < latency; ++i)
            EXPECT_EQ (output[i], 0.0f);
        EXPECT_LT (largest, 1.0e-5f) << name << " at " << hostRate;
    }
}

// Swapping models while playing: the audio thread allocates nothing, and no
// sample of the crossfade is louder than the louder model's steady level
// plus 1 dB. Built-in (here without weights: the converted input), a
// WaveNet, an LSTM, and back to the built-in model.
TEST (AmpUserModel, SwapsDuringPlaybackWithoutAllocatingOrABurst)
{
    TestSupport::TemporaryFolder temp;
    constexpr double rate = 48000.0;
    Slot stage (rate);
    // Whole blocks, so the loop below plays the clip over and over with no
    // jump but the one from its end to its start, as a second pass through a
    // model does: the steady level is that second pass, whole.
    auto input = guitarLike ((int) rate, rate);
    input.resize (input.size() / blockSize * blockSize);
    const juce::File files[] = { writeModel (temp.folder, "nano"), writeModel (temp.folder, "lstm-1x24"), juce::File() };

    const auto steadyPeak = [&] (const juce::File& file)
    {
        Slot alone (rate);
        if (file != juce::File())
            alone.play (file);
        alone.run (input);
        const auto output = alone.run (input);
        return peakOf (output, 0, output.size());
    };
    float loudest = steadyPeak ({});
    for (const auto& file : files)
        loudest = std::max (loudest, steadyPeak (file));

    auto output = input;
    size_t position = 0;
    size_t allocations = 0;
    for (const auto& file : files)
    {
        stage.slot.getLoader().request (file.getFullPathName());
        const auto swapped = [&] { return stage.slot.getLoader().waitForRequested (0); };
        int blocksAfter = 0;
        for (int blocks = 0; blocks < 4000 && blocksAfter < 20; ++blocks)
        {
            if (swapped())
                ++blocksAfter;
            const auto start = position % input.size();
            float* channels[] = { output.data() + start };
            std::copy (input.begin() + (long) start, input.begin() + (long) start + blockSize, output.begin() + (long) start);
            juce::dsp::AudioBlock<float> block (channels, 1, blockSize);
            AllocationCounter::Scope scope;
            stage.slot.process (juce::dsp::ProcessContextReplacing<float> (block));
            allocations += scope.allocations();
            EXPECT_LE (peakOf (output, start, start + blockSize), loudest * std::pow (10.0f, 1.0f / 20.0f));
            position += blockSize;
        }
        EXPECT_EQ (stage.slot.playsUserModel(), file != juce::File());
    }
    EXPECT_EQ (allocations, 0u);
}

// A file that cannot be used is refused with its reason, and the model that
// played goes on exactly as if nothing had been asked.
TEST (AmpUserModel, ABadFileLeavesTheModelPlayingWithItsReason)
{
    TestSupport::TemporaryFolder temp;
    const auto good = writeModel (temp.folder, "nano");
    const auto truncated = temp.folder.getChildFile ("cut.nam");
    truncated.replaceWithText (UserModelCases::document ("nano").dump().substr (0, 200));
    const auto folder = temp.folder.getChildFile ("a folder.nam");
    folder.createDirectory();

    struct Case { juce::File file; const char* reason; };
    for (const auto& [file, reason] : { Case { truncated, "not valid JSON" }, Case { folder, "it is a folder" },
                                        Case { temp.folder.getChildFile ("gone.nam"), "could not be found" } })
    {
        Slot tried (48000.0), untouched (48000.0);
        tried.play (good);
        untouched.play (good);
        const auto input = guitarLike (4800, 48000.0);
        tried.run (input);
        untouched.run (input);

        tried.play (file);
        const auto status = tried.slot.getLoader().getStatus();
        EXPECT_EQ (status.path, good.getFullPathName());
        EXPECT_TRUE (status.problem.contains (reason)) << status.problem;
        EXPECT_FALSE (status.problem.containsChar ('\n'));
        EXPECT_EQ (tried.run (input), untouched.run (input)) << reason;
    }
}

// The session stores the model's path and content hash, and a copy of the
// file: restored, the file plays if it is there with the same content, else
// the copy. A session without the copy (an older build's) plays the built-in
// model instead, and the status says why.
TEST (AmpUserModel, TheSessionRemembersTheModelFile)
{
    struct Case { const char* what; std::function<void (const juce::File&)> change; bool keepCopy; bool plays; const char* reason; };
    const auto remove = [] (const juce::File& file) { file.deleteFile(); };
    const auto rewrite = [] (const juce::File& file) { file.replaceWithText (UserModelCases::document ("lstm-1x24").dump()); };
    const Case cases[] = {
        { "unchanged", [] (const juce::File&) {}, true, true, "" },
        { "removed, no copy", remove, false, false, "could not be found; the built-in amp plays" },
        { "changed, no copy", rewrite, false, false, "changed since the session or preset was saved" },
        { "removed, the copy plays", remove, true, true, "could not be found; the copy stored with the session plays" },
        { "changed, the copy plays", rewrite, true, true, "changed since the session or preset was saved; the copy" },
    };
    for (const auto& c : cases)
    {
        TestSupport::TemporaryFolder temp;
        const auto file = writeModel (temp.folder, "nano");
        juce::MemoryBlock block;
        {
            MainAudioProcessor source;
            source.getAmp().loadUserModel (file.getFullPathName());
            ASSERT_TRUE (source.getAmp().waitForUserModel());
            source.getStateInformation (block);
        }
        c.change (file);
        if (! c.keepCopy)
        {
            auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
            ASSERT_NE (xml, nullptr);
            auto* model = xml->getChildByName (MainProcessor::ampModelTag);
            ASSERT_NE (model, nullptr);
            ASSERT_NE (model->getChildByName (MainProcessor::embeddedModelTag), nullptr);
            model->deleteAllChildElementsWithTagName (MainProcessor::embeddedModelTag);
            block.reset();
            juce::AudioProcessor::copyXmlToBinary (*xml, block);
        }

        MainAudioProcessor restored;
        restored.setStateInformation (block.getData(), (int) block.getSize());
        ASSERT_TRUE (restored.getAmp().waitForUserModel());
        const auto status = restored.getAmp().getUserModelStatus();
        EXPECT_EQ (status.path, c.plays ? file.getFullPathName() : juce::String()) << c.what;
        EXPECT_TRUE (status.problem.contains (c.reason)) << c.what << ": " << status.problem;
        EXPECT_EQ (status.playsBuiltIn(), ! c.plays) << c.what;
    }
}

// A session whose file was deleted plays the copy it carries, sounding as the
// file did, and saved again it carries the copy on; the copy is never written
// to disk.
TEST (AmpUserModel, TheSessionsCopyPlaysWhenTheFileIsGone)
{
    TestSupport::TemporaryFolder temp;
    const auto file = writeModel (temp.folder, "nano");
    const auto input = guitarLike (4 * blockSize, 48000.0);
    const auto render = [&input] (MainAudioProcessor& processor)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        std::vector<float> output;
        for (size_t start = 0; start < input.size(); start += blockSize)
        {
            for (int channel = 0; channel < 2; ++channel)
                buffer.copyFrom (channel, 0, input.data() + start, blockSize);
            processor.processBlock (buffer, midi);
            output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }
        return output;
    };

    auto source = TestSupport::makePreparedProcessor (2, 2, 48000.0, blockSize);
    source->getAmp().loadUserModel (file.getFullPathName());
    ASSERT_TRUE (source->getAmp().waitForUserModel());
    juce::MemoryBlock block;
    source->getStateInformation (block);
    const auto expected = render (*source);
    ASSERT_TRUE (file.deleteFile());

    auto restored = TestSupport::makePreparedProcessor (2, 2, 48000.0, blockSize);
    restored->setStateInformation (block.getData(), (int) block.getSize());
    ASSERT_TRUE (restored->getAmp().waitForUserModel());
    const auto status = restored->getAmp().getUserModelStatus();
    EXPECT_TRUE (status.playsEmbeddedCopy);
    EXPECT_EQ (status.path, file.getFullPathName());
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    const auto played = render (*restored);
    ASSERT_EQ (played.size(), expected.size());
    for (size_t i = 0; i < played.size(); ++i)
        ASSERT_EQ (played[i], expected[i]) << "sample " << i;

    juce::MemoryBlock again;
    restored->getStateInformation (again);
    auto xml = juce::AudioProcessor::getXmlFromBinary (again.getData(), (int) again.getSize());
    ASSERT_NE (xml, nullptr);
    const auto* model = xml->getChildByName (MainProcessor::ampModelTag);
    ASSERT_NE (model, nullptr);
    EXPECT_NE (model->getChildByName (MainProcessor::embeddedModelTag), nullptr) << "saved again, it keeps its copy";

    // Presets refer to the file only.
    auto& presets = restored->getPresetManager();
    presets.setPresetsDirectory (temp.folder.getChildFile ("Presets"));
    ASSERT_TRUE (presets.savePreset ("Gone"));
    const auto preset = juce::parseXML (temp.folder.getChildFile ("Presets/Gone.preset"));
    ASSERT_NE (preset, nullptr);
    ASSERT_NE (preset->getChildByName (MainProcessor::ampModelTag), nullptr);
    EXPECT_EQ (preset->getChildByName (MainProcessor::ampModelTag)->getChildByName (MainProcessor::embeddedModelTag), nullptr);
}

// The renderer plays a model file with --amp-model, and stops with the
// file's reason when it cannot.
TEST (AmpUserModel, TheRendererTakesAnAmpModel)
{
    expectTheRendererPlaysAModelWith ("--amp-model", "nano", {}, "cannot use amp model");
}

// A preset file that names an amp model renders with it; one whose model
// file is missing stops the run with the reason, rather than rendering the
// built-in amp unannounced.
TEST (AmpUserModel, TheRendererPlaysAPresetsModel)
{
    TestSupport::TemporaryFolder temp;
    const auto input = temp.folder.getChildFile ("in.wav");
    RendererTestSupport::writeWav (input, 1, 48000.0, 4800);
    const auto model = writeModel (temp.folder, "nano");
    const auto presetFor = [&temp] (const juce::File& modelFile)
    {
        MainAudioProcessor processor;
        processor.getAmp().loadUserModel (modelFile.getFullPathName());
        EXPECT_TRUE (processor.getAmp().waitForUserModel());
        auto& presets = processor.getPresetManager();
        presets.setPresetsDirectory (temp.folder);
        EXPECT_TRUE (presets.savePreset ("With model"));
        return temp.folder.getChildFile ("With model.preset");
    };
    const auto preset = presetFor (model);

    const auto viaPreset = temp.folder.getChildFile ("preset.wav"), viaOption = temp.folder.getChildFile ("option.wav");
    const auto run = RendererTestSupport::render ({ "--preset-file", preset.getFullPathName(), input.getFullPathName(),
                                                    viaPreset.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    ASSERT_EQ (RendererTestSupport::render ({ "--amp-model", model.getFullPathName(), input.getFullPathName(),
                                              viaOption.getFullPathName() }).exitCode, 0);
    juce::MemoryBlock presetBytes, optionBytes;
    ASSERT_TRUE (viaPreset.loadFileAsData (presetBytes) && viaOption.loadFileAsData (optionBytes));
    EXPECT_EQ (presetBytes, optionBytes);

    ASSERT_TRUE (model.deleteFile());
    const auto failed = RendererTestSupport::render ({ "--preset-file", preset.getFullPathName(), input.getFullPathName(),
                                                       temp.folder.getChildFile ("bad.wav").getFullPathName() });
    EXPECT_EQ (failed.exitCode, 1);
    EXPECT_NE (failed.err.find ("cannot use the preset's amp model"), std::string::npos) << failed.err;
    EXPECT_NE (failed.err.find ("nano.nam': it could not be found"), std::string::npos) << failed.err;
    EXPECT_EQ (RendererTestSupport::lineCount (failed.err), 1) << failed.err;
}

// A model at the host's rate plays at the built-in model's latency, so
// switching between them never moves the audio in time; one at another rate
// needs converters the built-in model does not, and the amp's latency
// becomes its own as soon as it is ready.
TEST (AmpUserModel, TheLatencyIsTheBuiltInModelsUnlessTheModelNeedsMore)
{
    TestSupport::TemporaryFolder temp;
    auto processor = TestSupport::makePreparedProcessor (1, 2, 48000.0, blockSize);
    auto& amp = processor->getAmp();
    const auto builtIn = amp.getLatencySamples();

    amp.loadUserModel (writeModel (temp.folder, "lstm-1x24").getFullPathName());
    ASSERT_TRUE (amp.waitForUserModel());
    EXPECT_EQ (amp.getLatencySamples(), builtIn);

    amp.loadUserModel (writeModel (temp.folder, "nano").getFullPathName());
    ASSERT_TRUE (amp.waitForUserModel());
    EXPECT_GT (amp.getLatencySamples(), builtIn);
    EXPECT_EQ (amp.getLatencySamples(), amp.getUserModelStatus().latencySamples);

    amp.loadUserModel ({});
    ASSERT_TRUE (amp.waitForUserModel());
    EXPECT_EQ (amp.getLatencySamples(), builtIn);
}
