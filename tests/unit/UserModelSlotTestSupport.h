#pragma once

// What the tests of a stage's user model slot (the amp's, the Faux-tin's)
// share: the exporter's model files written to a folder, a guitar-like test
// signal, and a slot driven block by block as the audio thread does.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include "support/TestSupport.h"
#include "support/UserModelCases.h"
#include "RendererTestSupport.h"

namespace UserModelSlotTesting
{
constexpr int blockSize = 256;

inline juce::File writeModel (const juce::File& folder, const std::string& name)
{
    const auto file = folder.getChildFile (juce::String (name) + ".nam");
    file.replaceWithText (UserModelCases::document (name).dump());
    return file;
}

inline std::vector<float> guitarLike (int length, double sampleRate)
{
    std::vector<float> samples ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        const auto t = (double) i / sampleRate;
        samples[(size_t) i] = (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t)
                                       * std::exp (-3.0 * std::fmod (t, 0.25)));
    }
    return samples;
}

inline float peakOf (const std::vector<float>& samples, size_t from, size_t to)
{
    float peak = 0.0f;
    for (auto i = from; i < std::min (to, samples.size()); ++i)
        peak = std::max (peak, std::abs (samples[i]));
    return peak;
}

// What may have become of a session's model file before the session is
// restored (changed: replaced by another model's document), whether it plays
// then and the reason the status gives when it does not.
struct SessionCase
{
    const char* what;
    std::function<void (const juce::File&)> change;
    bool plays;
    const char* reason;
};

inline std::vector<SessionCase> sessionCases (const std::string& otherModel)
{
    return {
        { "unchanged", [] (const juce::File&) {}, true, "" },
        { "removed", [] (const juce::File& file) { file.deleteFile(); }, false, "could not be found" },
        { "changed", [otherModel] (const juce::File& file) { file.replaceWithText (UserModelCases::document (otherModel).dump()); },
          false, "changed since the session" },
    };
}

// The renderer plays a model file given with the option (the stage
// switched on by the extra arguments), which sounds unlike the built-in
// model, and stops with one line and exit code 1 saying it cannot use the
// model (the refusal) for a file the loader refuses and for a missing one.
inline void expectTheRendererPlaysAModelWith (const juce::String& option, const std::string& model,
                                               const juce::StringArray& switchedOn, const std::string& refusal)
{
    TestSupport::TemporaryFolder temp;
    const auto input = temp.folder.getChildFile ("in.wav");
    RendererTestSupport::writeWav (input, 1, 48000.0, 4800);
    const auto file = writeModel (temp.folder, model);
    const auto broken = temp.folder.getChildFile ("broken.nam");
    broken.replaceWithText ("{ \"version\": \"0.5.4\" }");
    const auto arguments = [&] (const juce::StringArray& before, const juce::File& output)
    {
        auto all = before;
        all.addArray (switchedOn);
        all.addArray ({ input.getFullPathName(), output.getFullPathName() });
        return all;
    };

    const auto builtIn = temp.folder.getChildFile ("built-in.wav"), user = temp.folder.getChildFile ("user.wav");
    ASSERT_EQ (RendererTestSupport::render (arguments ({}, builtIn)).exitCode, 0);
    const auto run = RendererTestSupport::render (arguments ({ option, file.getFullPathName() }, user));
    ASSERT_EQ (run.exitCode, 0) << run.err;
    juce::MemoryBlock builtInBytes, userBytes;
    ASSERT_TRUE (builtIn.loadFileAsData (builtInBytes) && user.loadFileAsData (userBytes));
    EXPECT_NE (builtInBytes, userBytes);

    for (const auto& bad : { broken, temp.folder.getChildFile ("missing.nam") })
    {
        const auto failed = RendererTestSupport::render (arguments ({ option, bad.getFullPathName() },
                                                                    temp.folder.getChildFile ("bad.wav")));
        EXPECT_EQ (failed.exitCode, 1);
        EXPECT_NE (failed.err.find (refusal), std::string::npos) << failed.err;
        EXPECT_EQ (RendererTestSupport::lineCount (failed.err), 1) << failed.err;
    }
}

// One slot, prepared for one channel at a rate, with its knob set.
template <typename SlotType>
struct Runner
{
    explicit Runner (double sampleRate, int channels = 1, float knob = 0.5f)
    {
        slot.prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) channels });
        slot.prepareUserModel();
        slot.setConditioning (knob);
    }

    void play (const juce::File& file)
    {
        slot.getLoader().request (file.getFullPathName());
        EXPECT_TRUE (slot.waitUntilIdle());
    }

    // Runs the samples through in blocks; returns the output.
    std::vector<float> run (const std::vector<float>& input)
    {
        std::vector<float> output (input);
        for (size_t start = 0; start < output.size(); start += blockSize)
        {
            const auto length = std::min ((size_t) blockSize, output.size() - start);
            float* channels[] = { output.data() + start };
            juce::dsp::AudioBlock<float> block (channels, 1, length);
            slot.process (juce::dsp::ProcessContextReplacing<float> (block));
        }
        return output;
    }

    SlotType slot;
};
} // namespace UserModelSlotTesting
