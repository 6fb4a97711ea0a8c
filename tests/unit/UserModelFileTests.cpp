// Damaged and hostile model files: each one refused with its one-line reason
// and nothing built, whatever part of the file is wrong. The files are the
// exporter's good ones (tests/support/UserModelCases.h) with one fault each.
#include <filesystem>
#include <functional>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "dsp/neural/user/ModelFileReader.h"
#include "support/UserModelCases.h"

using namespace Vantor::UserModels;
using nlohmann::json;

namespace
{
json edited (const char* name, const std::function<void (json&)>& edit)
{
    auto document = UserModelCases::document (name);
    edit (document);
    return document;
}

std::string text (const json& document) { return document.dump(); }

// Eight arrays of the largest size each: far more weights than any capture.
json hugeWaveNet()
{
    auto document = UserModelCases::document ("nano");
    auto layers = json::array();
    for (int i = 0; i < 8; ++i)
        layers.push_back ({ { "input_size", i == 0 ? 1 : 128 }, { "condition_size", 1 }, { "head_size", i == 7 ? 1 : 128 },
                            { "channels", 128 }, { "kernel_size", 32 }, { "dilations", std::vector<int> (64, 1) },
                            { "activation", "Tanh" }, { "gated", false }, { "head_bias", false } });
    document["config"]["layers"] = layers;
    return document;
}

struct HostileCase
{
    const char* what;
    std::function<std::string()> content;
    const char* reason; // a part of the one-line reason
};

std::vector<HostileCase> hostileCases()
{
    return {
        { "cut short", [] { const auto t = text (UserModelCases::document ("standard")); return t.substr (0, t.size() / 2); },
          "not valid JSON" },
        { "empty", [] { return std::string(); }, "not valid JSON" },
        { "a NaN weight (Python's json writes it bare)",
          [] { auto t = text (UserModelCases::document ("nano")); const auto at = t.find ("\"weights\":[") + 11;
               return t.substr (0, at) + "NaN," + t.substr (at); },
          "not valid JSON" },
        { "a weight beyond single precision", [] { return text (edited ("nano", [] (json& d) { d["weights"][17] = 1.0e39; })); },
          "entry 17 is not a finite single-precision number" },
        { "a weight that is text", [] { return text (edited ("nano", [] (json& d) { d["weights"][3] = "0.5"; })); },
          "entry 3 is not a number" },
        { "one WaveNet weight short", [] { return text (edited ("standard", [] (json& d) { d["weights"].erase (d["weights"].size() - 1); })); },
          "the file has 13801 weights where its config needs 13802" },
        { "one WaveNet weight too many", [] { return text (edited ("standard", [] (json& d) { d["weights"].push_back (0.1); })); },
          "the file has 13803 weights where its config needs 13802" },
        { "an LSTM weight short", [] { return text (edited ("lstm-3x8", [] (json& d) { d["weights"].erase (0); })); },
          "weights where its config needs" },
        { "absurd channels", [] { return text (edited ("nano", [] (json& d) { d["config"]["layers"][0]["channels"] = 100000; })); },
          "layer array 1: \"channels\" must be a whole number from 1 to 128 (it is 100000)" },
        { "negative kernel size", [] { return text (edited ("nano", [] (json& d) { d["config"]["layers"][1]["kernel_size"] = -3; })); },
          "layer array 2: \"kernel_size\" must be a whole number" },
        { "fractional dilation", [] { return text (edited ("nano", [] (json& d) { d["config"]["layers"][0]["dilations"][2] = 2.5; })); },
          "\"dilation\" must be a whole number from 1 to 32768 (it is 2.5)" },
        { "absurd dilation", [] { return text (edited ("nano", [] (json& d) { d["config"]["layers"][0]["dilations"][0] = 1000000000; })); },
          "\"dilation\" must be a whole number from 1 to 32768" },
        { "no layers", [] { return text (edited ("nano", [] (json& d) { d["config"]["layers"] = json::array(); })); },
          "config \"layers\" must list 1 to 8 layer arrays" },
        { "arrays that do not chain", [] { return text (edited ("standard", [] (json& d) { d["config"]["layers"][1]["input_size"] = 12; })); },
          "layer array 2: \"input_size\" is 12 where the array before has 16 channels" },
        { "two outputs", [] { return text (edited ("nano", [] (json& d) { d["config"]["layers"][1]["head_size"] = 2; })); },
          "the last layer array's \"head_size\" must be 1" },
        { "an activation the format does not define", [] { return text (edited ("nano", [] (json& d) { d["config"]["layers"][0]["activation"] = "Swish"; })); },
          "layer array 1: activation Swish is not supported" },
        { "far more weights than any capture", [] { return text (hugeWaveNet()); },
          "weights, more than the 4194304 a model may have" },
        { "a history of gigabytes",
          [] { return text (edited ("nano", [] (json& d) {
                   d["config"]["layers"] = json::array ({ { { "input_size", 1 }, { "condition_size", 1 }, { "head_size", 1 },
                                                             { "channels", 128 }, { "kernel_size", 32 }, { "dilations", { 32768 } },
                                                             { "activation", "Tanh" }, { "gated", false }, { "head_bias", false } } }); })); },
          "would need more than 64 MB of history" },
        { "a separate head", [] { return text (edited ("nano", [] (json& d) { d["config"]["head"] = { { "channels", 4 } }; })); },
          "a head after the layer arrays is not supported" },
        { "a second-generation setting", [] { return text (edited ("nano", [] (json& d) { d["config"]["layers"][0]["groups_input"] = 2; })); },
          "layer array 1: \"groups_input\" is not a setting of first-generation files" },
        { "a second-generation WaveNet", [] { return text (edited ("nano", [] (json& d) { d["version"] = "0.6.0"; })); },
          "this file's architecture WaveNet 0.6.0 is not supported" },
        { "a slimmable container", [] { return text (edited ("nano", [] (json& d) { d["version"] = "0.7.0"; d["architecture"] = "SlimmableContainer"; })); },
          "this file's architecture SlimmableContainer is not supported" },
        { "a ConvNet", [] { return text (edited ("nano", [] (json& d) { d["architecture"] = "ConvNet"; })); },
          "this file's architecture ConvNet is not supported" },
        { "no version", [] { return text (edited ("nano", [] (json& d) { d.erase ("version"); })); },
          "\"version\" is missing" },
        { "absurd LSTM size", [] { return text (edited ("lstm-1x24", [] (json& d) { d["config"]["hidden_size"] = 100000; })); },
          "\"hidden_size\" must be a whole number from 1 to 512" },
        { "an LSTM of two inputs", [] { return text (edited ("lstm-1x24", [] (json& d) { d["config"]["input_size"] = 2; })); },
          "\"input_size\" must be a whole number from 1 to 1" },
        { "an absurd sample rate", [] { return text (edited ("nano", [] (json& d) { d["sample_rate"] = 1.0e9; })); },
          "\"sample_rate\" must be a number from 8000 to 384000 Hz" },
        { "a name nested a hundred thousand lists deep (printing it would recurse as deep)",
          [] { auto t = text (edited ("nano", [] (json& d) { d["architecture"] = 0; }));
               const auto at = t.find ("\"architecture\":0");
               return t.substr (0, at) + "\"architecture\":" + std::string (100000, '[') + std::string (100000, ']')
                      + t.substr (at + 16); },
          "\"architecture\" is not a name (it is a list)" },
        { "a JSON list", [] { return std::string ("[1, 2, 3]"); }, "its JSON is not an object" },
        { "neither format", [] { return std::string (R"({"name": "amp"})"); }, "neither \"architecture\" (.nam) nor \"state_dict\"" },
        { "a Vantor tensor of the wrong shape",
          [] { return text (edited ("vantor-knob-12", [] (json& d) { d["state_dict"]["rec.weight_hh_l0"][5].erase (0); })); },
          "\"rec.weight_hh_l0\" must be 48 rows of 12 numbers" },
        { "a Vantor model of three inputs",
          [] { return text (edited ("vantor-knob-12", [] (json& d) { d["model_data"]["input_size"] = 3; })); },
          "the model takes 3 inputs; 1 (audio) or 2 (audio and knob) are supported" },
        { "a Vantor model without its output bias",
          [] { return text (edited ("vantor-knob-12", [] (json& d) { d["state_dict"].erase ("lin.bias"); })); },
          "\"state_dict\" has no \"lin.bias\"" },
        { "a Vantor model whose description disagrees",
          [] { return text (edited ("vantor-knob-12", [] (json& d) { d["model_data"]["hidden_size"] = 32; })); },
          "\"model_data\" gives a hidden size of 32 where the tensors hold 12" },
        { "a Vantor GRU", [] { return text (edited ("vantor-knob-12", [] (json& d) { d["model_data"]["unit_type"] = "GRU"; })); },
          "unit type GRU is not supported" },
    };
}

void expectRefused (const ModelLoadResult& result, const std::string& what, const std::string& reason)
{
    EXPECT_EQ (result.model, nullptr) << what;
    EXPECT_NE (result.error.find (reason), std::string::npos) << what << ": the reason was \"" << result.error << "\"";
    EXPECT_EQ (result.error.find ('\n'), std::string::npos) << what;
}
} // namespace

TEST (UserModelFiles, EveryHostileFileIsRefusedWithItsReason)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    int index = 0;
    for (const auto& hostile : hostileCases())
    {
        const auto file = folder.getFile().getChildFile ("case" + juce::String (index++) + ".nam");
        const auto content = hostile.content();
        // Writing no data would delete the file instead.
        ASSERT_TRUE (content.empty() ? file.create().wasOk() : file.replaceWithData (content.data(), content.size()))
            << hostile.what;
        expectRefused (readModelFile (file), hostile.what, hostile.reason);
    }
    folder.getFile().deleteRecursively();
}

TEST (UserModelFiles, WhatIsNotASmallRegularFileIsNotOpened)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto root = folder.getFile();

    // 100 MB without writing them: a sparse file.
    const auto big = root.getChildFile ("big.nam");
    ASSERT_TRUE (big.create());
    std::filesystem::resize_file (big.getFullPathName().toStdString(), 100u * 1024u * 1024u);
    expectRefused (readModelFile (big), "100 MB", "the file is 100 MB, more than the 16 MB a model file may have");

    const auto fifo = root.getChildFile ("fifo.nam");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    expectRefused (readModelFile (fifo), "a FIFO", "not a regular file");
    expectRefused (readModelFile (root), "a folder", "not a regular file");
    expectRefused (readModelFile (root.getChildFile ("absent.nam")), "no file", "the file does not exist");
    root.deleteRecursively();
}

// The exporter's files, read from disk as a user's would be.
TEST (UserModelFiles, GoodFilesLoadFromDisk)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    for (const auto* name : { "standard", "lstm-1x24", "vantor-knob-12" })
    {
        const auto file = folder.getFile().getChildFile (name);
        const auto content = UserModelCases::document (name).dump();
        ASSERT_TRUE (file.replaceWithData (content.data(), content.size()));
        const auto loaded = readModelFile (file);
        EXPECT_NE (loaded.model, nullptr) << name << ": " << loaded.error;
    }
    folder.getFile().deleteRecursively();
}
