#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

#include "Failure.h"

namespace Vantor::Cli
{
struct OutputFormat
{
    const char* name;
    const char* extension;
    int bitsPerSample;
    bool isFloat;
};

// What the command line asked for.
struct Options
{
    juce::StringArray inputs;
    juce::String outputPath, outputFolder, presetName, presetFile, ampModel, pedalModel;
    std::vector<std::pair<juce::String, juce::String>> assignments;
    // --input-level-dbu: the interface's level at 0 dBFS the render assumes
    // for model files' input_level_dbu; none without the flag (the user's
    // settings file is never read, so a render is the same anywhere).
    std::optional<double> inputLevelDbu;
    int blockSize;
    int jobs;
    const OutputFormat* format;
    bool stereoOut = false, listParams = false, listPresets = false, help = false, align = true, json = false,
         quiet = false;

    Options();

    bool isBatch() const { return outputFolder.isNotEmpty(); }
};

// Fills options from the arguments (without the program name); a failure
// names the first argument that makes no sense.
std::optional<Failure> parseOptions (const juce::StringArray& arguments, Options& options);

// What --help prints.
const char* usageText();
} // namespace Vantor::Cli
