#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>
#include <optional>

#include "Failure.h"
#include "OutputFile.h"
#include "Progress.h"
#include "RenderOptions.h"
#include "processor/MainProcessor.h"

namespace Vantor::Cli
{
struct Job
{
    juce::String inputName; // as the user named it, for messages
    juce::File input, output;
    const std::atomic<int>* stopSignal = nullptr; // non-zero: stop, remove the temporary file
};

struct Result
{
    Job job;
    juce::String error;
    double durationSeconds = 0.0, realtimeFactor = 0.0, loudnessLufs = 0.0;
    float peakDb = -120.0f;
    juce::int64 clippedSamples = 0;
    juce::int64 samplesRead = 0, samplesDeclared = 0; // declared only when the input was cut short
    bool interrupted = false;

    bool wasTruncated() const { return samplesDeclared > 0; }

    bool succeeded() const { return error.isEmpty(); }
};

// What a temporary file's name ends with: ".take.wav.1f3a.vantor-partial",
// hidden, and never taken for an input by a later run over the folder.
constexpr const char* unfinishedRenderSuffix = ".vantor-partial";
bool isUnfinishedRender (const juce::File& file);

// Loads the preset and applies the --set values; the same for the check
// before rendering and for every file's own processor.
std::optional<Failure> configure (MainProcessor& processor, const Options& options);

// Renders one file into a sibling temporary file, which replaces the target
// only when everything succeeded and all of it is on the disk (the stream's
// status after its last flush, the file's size against the header's): a
// failed run never leaves a partial file. open makes the temporary file.
// Safe to call from several threads at once, each with its own job.
Result renderFile (const Options& options, const Job& job, Progress& progress,
                   const OutputOpener& open = OutputOpener (openOutputFile));
} // namespace Vantor::Cli
