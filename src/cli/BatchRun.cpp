#include "BatchRun.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <cmath>
#include <csignal>
#include <thread>
#include <vector>

#include "Failure.h"
#include "FileRender.h"
#include "InputReader.h"
#include "PathFacts.h"
#include "Progress.h"

namespace Vantor::Cli
{
namespace
{
// Shorter runs finish before a progress report would tell anything.
constexpr double progressThresholdSeconds = 5.0;

bool isAudioFile (const juce::File& file)
{
    return file.hasFileExtension ("wav;wave;aif;aiff;flac;ogg");
}

struct Collected
{
    std::vector<Job> jobs;
    juce::StringArray skipped; // one line each: what was left out of a folder, and why
};

// One job per input file, and per audio file directly inside an input folder.
// A folder's entries that are not regular files (a FIFO named take.wav, a
// device) are left out without being opened: opening one could block the run.
Collected collectJobs (const Options& options, const juce::File& cwd)
{
    Collected collected;
    auto& jobs = collected.jobs;
    if (! options.isBatch())
    {
        jobs.push_back ({ options.inputs[0], cwd.getChildFile (options.inputs[0]), cwd.getChildFile (options.outputPath) });
        return collected;
    }

    const auto folder = cwd.getChildFile (options.outputFolder);
    const auto outputFor = [&folder, &options] (const juce::File& input)
    {
        return folder.getChildFile (input.getFileNameWithoutExtension() + "." + options.format->extension);
    };

    for (const auto& name : options.inputs)
    {
        const auto input = cwd.getChildFile (name);
        if (input.isDirectory())
        {
            auto files = input.findChildFiles (juce::File::findFiles, false);
            files.sort();
            for (const auto& file : files)
            {
                if (! isAudioFile (file) || isUnfinishedRender (file))
                    continue;
                if (const auto kind = kindOf (file); kind != FileKind::regular)
                    collected.skipped.add ("skipped '" + file.getFullPathName() + "': " + describe (kind) + ", not a regular file");
                else
                    jobs.push_back ({ file.getFullPathName(), file, outputFor (file) });
            }
        }
        else
        {
            jobs.push_back ({ name, input, outputFor (input) });
        }
    }
    return collected;
}

// Two inputs with one output name would write one file twice: the batch is
// refused before anything renders. The same file named twice renders once.
std::optional<juce::String> dropRepeatsAndFindClash (std::vector<Job>& jobs)
{
    std::vector<Job> kept;
    for (auto& job : jobs)
    {
        const auto earlier = std::find_if (kept.begin(), kept.end(), [&job] (const Job& other) { return other.output == job.output; });
        if (earlier == kept.end())
            kept.push_back (std::move (job));
        else if (! isSameFile (earlier->input, job.input))
            return "'" + earlier->inputName + "' and '" + job.inputName + "' would both render to '"
                   + job.output.getFullPathName() + "'; rename one or render them into separate folders";
    }
    jobs = std::move (kept);
    return std::nullopt;
}

// An output never replaces any input of the run, whichever input it is named
// after: take.flac rendered into take.wav's folder would destroy take.wav.
juce::String refusalFor (const Job& job, const std::vector<Job>& jobs)
{
    for (const auto& other : jobs)
        if (isSameFile (job.output, other.input))
            return "output '" + job.output.getFullPathName() + "' would overwrite the input '" + other.inputName + "'";
    return {};
}

struct Amount
{
    juce::int64 samples = 0;
    double seconds = 0.0;
};

Amount audioIn (const std::vector<Job>& jobs)
{
    Amount total;
    for (const auto& job : jobs)
        if (kindOf (job.input) != FileKind::regular)
            continue;
        else if (auto input = openInput (job.input); input.reader != nullptr && input.reader->sampleRate > 0.0)
        {
            const auto& reader = input.reader;
            total.samples += reader->lengthInSamples;
            total.seconds += (double) reader->lengthInSamples / reader->sampleRate;
        }
    return total;
}

juce::var toJson (const Result& result)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("input", result.job.input.getFullPathName());
    object->setProperty ("output", result.job.output.getFullPathName());
    object->setProperty ("ok", result.succeeded());
    if (! result.succeeded())
    {
        object->setProperty ("error", result.error);
        return juce::var (object);
    }
    object->setProperty ("duration_seconds", result.durationSeconds);
    object->setProperty ("realtime_factor", result.realtimeFactor);
    object->setProperty ("peak_dbfs", result.peakDb);
    object->setProperty ("loudness_lufs", std::isfinite (result.loudnessLufs) ? juce::var (result.loudnessLufs) : juce::var());
    object->setProperty ("clipped_samples", result.clippedSamples);
    object->setProperty ("truncated", result.wasTruncated());
    if (result.wasTruncated())
    {
        object->setProperty ("samples_read", result.samplesRead);
        object->setProperty ("samples_declared", result.samplesDeclared);
    }
    return juce::var (object);
}

juce::String signalName (int signal)
{
    switch (signal)
    {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
#ifdef SIGHUP
        case SIGHUP: return "SIGHUP";
#endif
        default: return "signal " + juce::String (signal);
    }
}

juce::String truncation (const Result& result)
{
    return juce::String (result.samplesRead) + " of " + juce::String (result.samplesDeclared) + " samples";
}

void printSummary (std::ostream& out, const Result& result)
{
    out << "Rendered " << juce::String (result.durationSeconds, 2) << " s of audio to "
        << result.job.output.getFullPathName() << " (" << juce::String (result.realtimeFactor, 1)
        << "x real time, peak " << juce::String (result.peakDb, 1) << " dBFS";
    if (std::isfinite (result.loudnessLufs))
        out << ", " << juce::String (result.loudnessLufs, 1) << " LUFS";
    if (result.clippedSamples > 0)
        out << ", " << result.clippedSamples << " clipped samples; --format wav32f keeps them";
    if (result.wasTruncated())
        out << ", truncated: " << truncation (result);
    out << ")" << std::endl;
}
} // namespace

int runJobs (const Options& options, const juce::File& cwd, std::ostream& out, std::ostream& err, bool errIsTerminal,
             const std::atomic<int>* stopSignal)
{
    if (options.isBatch())
    {
        const auto folder = cwd.getChildFile (options.outputFolder);
        if (folder.existsAsFile())
            return fail (err, "-o '" + options.outputFolder + "' is a file, not a folder");
        if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
            return fail (err, "cannot create the output folder '" + options.outputFolder + "'");
    }

    auto collected = collectJobs (options, cwd);
    for (auto& job : collected.jobs)
        job.stopSignal = stopSignal;
    if (auto clash = dropRepeatsAndFindClash (collected.jobs))
        return fail (err, *clash);
    const auto& jobs = collected.jobs;
    const auto reportSkipped = [&collected, &err]
    {
        for (const auto& line : collected.skipped)
            fail (err, line);
    };
    if (jobs.empty())
    {
        reportSkipped();
        return fail (err, "no audio files in the inputs");
    }

    const auto amount = audioIn (jobs);
    Progress progress (err, ! options.quiet && amount.seconds > progressThresholdSeconds, errIsTerminal);
    progress.setTotal (amount.samples);

    std::vector<Result> results (jobs.size());
    std::atomic<size_t> next { 0 };
    const auto work = [&]
    {
        for (auto index = next.fetch_add (1); index < jobs.size(); index = next.fetch_add (1))
        {
            if (stopSignal != nullptr && stopSignal->load() != 0)
            {
                results[index] = Result { jobs[index], "interrupted" };
                results[index].interrupted = true;
            }
            else if (auto refusal = refusalFor (jobs[index], jobs); refusal.isNotEmpty())
                results[index] = Result { jobs[index], refusal };
            else
                results[index] = renderFile (options, jobs[index], progress);
        }
    };

    const auto workers = juce::jmin ((size_t) options.jobs, jobs.size());
    std::vector<std::thread> threads;
    for (size_t i = 1; i < workers; ++i)
        threads.emplace_back (work);
    work();
    for (auto& thread : threads)
        thread.join();
    progress.finish();

    int failures = 0, interrupted = 0;
    juce::Array<juce::var> summaries;
    for (const auto& result : results)
    {
        if (result.interrupted)
            ++interrupted;
        else if (! result.succeeded())
        {
            ++failures;
            fail (err, options.isBatch() ? result.job.inputName + ": " + result.error : result.error);
        }
        else
        {
            // Rendered, but not all the header promised: worth a line even when quiet.
            if (result.wasTruncated())
                fail (err, "warning: '" + result.job.inputName + "' is truncated: rendered " + truncation (result)
                               + " (the file ends before its header says)");
            if (! options.quiet && ! options.json)
                printSummary (out, result);
        }
        summaries.add (toJson (result));
    }
    reportSkipped();

    if (options.json)
        out << juce::JSON::toString (juce::var (summaries), false).toStdString() << std::endl;

    if (const auto signal = stopSignal != nullptr ? stopSignal->load() : 0; signal != 0)
    {
        fail (err, "interrupted by " + signalName (signal) + ": " + juce::String (interrupted) + " of "
                       + juce::String ((int) jobs.size()) + " files not finished, their partial outputs removed");
        return 128 + signal;
    }
    return failures == 0 ? 0 : 1;
}
} // namespace Vantor::Cli
