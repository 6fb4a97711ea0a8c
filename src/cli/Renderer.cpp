#include "Renderer.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>

#include "Loudness.h"
#include "processor/MainProcessor.h"

namespace Vantor::Cli
{
namespace
{
constexpr int defaultBlockSize = 512;
constexpr int maximumBlockSize = 65536;
constexpr double progressThresholdSeconds = 5.0;
constexpr int progressBarWidth = 40;
constexpr int progressLineStepPercent = 10;
// Silence run through the chain before the file, so the start-up gain ramps
// and the networks have settled when its first sample arrives.
constexpr double preRollSeconds = 0.5;

struct OutputFormat
{
    const char* name;
    const char* extension;
    int bitsPerSample;
    bool isFloat;
};

const OutputFormat outputFormats[] = {
    { "wav16", "wav", 16, false },
    { "wav24", "wav", 24, false },
    { "wav32f", "wav", 32, true },
    { "flac24", "flac", 24, false },
};

const OutputFormat* findFormat (const juce::String& name)
{
    for (const auto& format : outputFormats)
        if (name == format.name)
            return &format;
    return nullptr;
}

const char* const usageText =
    "Usage: vantor-render [options] INPUT OUTPUT\n"
    "       vantor-render [options] -o FOLDER INPUT...\n"
    "Re-amps recordings through Vantor at each input's sample rate and channel\n"
    "count. The output lines up with the input sample for sample and starts at\n"
    "full level. With -o, every INPUT (a file, or a folder of audio files) is\n"
    "rendered into FOLDER under its own name, several at once.\n"
    "\n"
    "Options:\n"
    "  --preset NAME      load a built-in or user preset before rendering\n"
    "  --preset-file PATH load a .preset file from anywhere\n"
    "  --set ID=VALUE     set a parameter in its own units (repeatable; applied\n"
    "                     after the preset). Switches take on/off, true/false or\n"
    "                     1/0, choices take their index or their text\n"
    "  --block-size N     samples per processing block (1 to 65536, default 512)\n"
    "  --stereo-out       render a mono input to two channels\n"
    "  --format F         wav16, wav24 (default), wav32f (floating point, never\n"
    "                     clips) or flac24; the output's extension must match\n"
    "  --no-align         keep the processor's latency at the start of the output\n"
    "  -o FOLDER          render every INPUT into FOLDER\n"
    "  --jobs N           files rendered at once with -o (default: one per core)\n"
    "  --json             print the summary as JSON\n"
    "  --quiet            no progress and no summary lines\n"
    "  --list-params      list every parameter (ID, name, range, default, group)\n"
    "  --list-presets     list every preset name, built-in and user\n"
    "  --help             show this text\n";

struct Options
{
    juce::StringArray inputs;
    juce::String outputPath, outputFolder, presetName, presetFile;
    std::vector<std::pair<juce::String, juce::String>> assignments;
    int blockSize = defaultBlockSize;
    int jobs = juce::jmax (1, juce::SystemStats::getNumCpus());
    const OutputFormat* format = findFormat ("wav24");
    bool stereoOut = false, listParams = false, listPresets = false, help = false, align = true, json = false,
         quiet = false;

    bool isBatch() const { return outputFolder.isNotEmpty(); }
};

struct Failure
{
    juce::String message;
};

std::optional<int> parseCount (const std::optional<juce::String>& value, int maximum)
{
    if (! value || value->isEmpty() || ! value->containsOnly ("0123456789"))
        return std::nullopt;
    const auto count = value->getLargeIntValue();
    if (count < 1 || count > maximum)
        return std::nullopt;
    return (int) count;
}

std::optional<Failure> parseOptions (const juce::StringArray& arguments, Options& options)
{
    juce::StringArray positional;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        auto nextValue = [&] () -> std::optional<juce::String>
        {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return arguments[++i];
        };

        if (argument == "--help" || argument == "-h")
            options.help = true;
        else if (argument == "--list-params")
            options.listParams = true;
        else if (argument == "--list-presets")
            options.listPresets = true;
        else if (argument == "--stereo-out")
            options.stereoOut = true;
        else if (argument == "--no-align")
            options.align = false;
        else if (argument == "--json")
            options.json = true;
        else if (argument == "--quiet")
            options.quiet = true;
        else if (argument == "--format")
        {
            const auto value = nextValue();
            options.format = value ? findFormat (*value) : nullptr;
            if (options.format == nullptr)
                return Failure { "--format needs one of wav16, wav24, wav32f, flac24" };
        }
        else if (argument == "--preset" || argument == "--preset-file")
        {
            const auto value = nextValue();
            if (! value || value->isEmpty())
                return Failure { argument + (argument == "--preset" ? " needs a preset name" : " needs a file") };
            (argument == "--preset" ? options.presetName : options.presetFile) = *value;
        }
        else if (argument == "--set")
        {
            const auto value = nextValue();
            if (! value || ! value->containsChar ('='))
                return Failure { "--set needs ID=VALUE" };
            options.assignments.emplace_back (value->upToFirstOccurrenceOf ("=", false, false).trim(),
                                              value->fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (argument == "--block-size")
        {
            const auto size = parseCount (nextValue(), maximumBlockSize);
            if (! size)
                return Failure { "--block-size needs a whole number from 1 to " + juce::String (maximumBlockSize) };
            options.blockSize = *size;
        }
        else if (argument == "--jobs")
        {
            const auto jobs = parseCount (nextValue(), 256);
            if (! jobs)
                return Failure { "--jobs needs a whole number from 1 to 256" };
            options.jobs = *jobs;
        }
        else if (argument == "-o" || argument == "--output-folder")
        {
            const auto value = nextValue();
            if (! value || value->isEmpty())
                return Failure { "-o needs a folder" };
            options.outputFolder = *value;
        }
        else if (argument.startsWith ("-") && argument != "-")
            return Failure { "unknown option '" + argument + "' (see --help)" };
        else
            positional.add (argument);
    }

    if (options.help || options.listParams || options.listPresets)
        return std::nullopt;

    if (options.presetName.isNotEmpty() && options.presetFile.isNotEmpty())
        return Failure { "--preset and --preset-file cannot be used together" };

    if (options.isBatch())
    {
        if (positional.isEmpty())
            return Failure { "expected at least one INPUT with -o (see --help)" };
        options.inputs = positional;
        return std::nullopt;
    }

    if (positional.size() != 2)
        return Failure { "expected INPUT and OUTPUT (see --help)" };

    options.inputs.add (positional[0]);
    options.outputPath = positional[1];
    return std::nullopt;
}

juce::String formatValue (juce::RangedAudioParameter& parameter, float value)
{
    if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
        return value >= 0.5f ? "on" : "off";
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
        return juce::String ((int) value) + " (" + choice->choices[(int) value] + ")";
    return juce::String (value, 2);
}

juce::String describeRange (juce::RangedAudioParameter& parameter)
{
    if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
        return "off/on";
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
        return "0 to " + juce::String (choice->choices.size() - 1);
    const auto& range = parameter.getNormalisableRange();
    return juce::String (range.start, 2) + " to " + juce::String (range.end, 2);
}

juce::String groupNameOf (MainProcessor& processor, const juce::AudioProcessorParameter& parameter)
{
    for (const auto* group : processor.getParameterTree().getSubgroups (true))
        for (const auto* candidate : group->getParameters (false))
            if (candidate == &parameter)
                return group->getName();
    return {};
}

void listParameters (MainProcessor& processor, std::ostream& out)
{
    for (auto* base : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (base);
        if (parameter == nullptr)
            continue;

        const auto defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
        auto line = parameter->getParameterID().paddedRight (' ', 28) + "  "
                  + parameter->getName (64).paddedRight (' ', 34) + "  "
                  + describeRange (*parameter).paddedRight (' ', 18) + "  default "
                  + formatValue (*parameter, defaultValue).paddedRight (' ', 10) + "  "
                  + groupNameOf (processor, *parameter);
        if (parameter->getLabel().isNotEmpty())
            line += "  [" + parameter->getLabel() + "]";
        out << line.trimEnd() << "\n";
    }
}

std::optional<float> parseValueFor (juce::RangedAudioParameter& parameter, const juce::String& text)
{
    const auto lower = text.toLowerCase();

    if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
    {
        if (lower == "on" || lower == "true" || lower == "1" || lower == "1.0")
            return 1.0f;
        if (lower == "off" || lower == "false" || lower == "0" || lower == "0.0")
            return 0.0f;
        return std::nullopt;
    }

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
    {
        const auto index = choice->choices.indexOf (text, true);
        if (index >= 0)
            return (float) index;
    }

    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
        return std::nullopt;

    const auto value = trimmed.getFloatValue();
    if (! std::isfinite (value))
        return std::nullopt;
    return value;
}

std::optional<Failure> applyAssignments (MainProcessor& processor, const Options& options)
{
    for (const auto& [parameterId, text] : options.assignments)
    {
        auto* parameter = processor.getValueTreeState().getParameter (parameterId);
        if (parameter == nullptr)
            return Failure { "unknown parameter '" + parameterId + "' (see --list-params)" };

        const auto value = parseValueFor (*parameter, text);
        if (! value)
            return Failure { "'" + text + "' is not a value for " + parameterId + " (" + describeRange (*parameter) + ")" };

        const auto& range = parameter->getNormalisableRange();
        if (*value < range.start || *value > range.end)
            return Failure { "value " + text + " for " + parameterId + " is out of range (" + describeRange (*parameter) + ")" };

        parameter->setValueNotifyingHost (parameter->convertTo0to1 (*value));
    }

    return std::nullopt;
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;
    return a.existsAsFile() && b.existsAsFile() && a.getLinkedTarget() == b.getLinkedTarget();
}

int fail (std::ostream& err, const juce::String& message)
{
    err << "vantor-render: " << message << std::endl;
    return 1;
}

// Loads the preset and applies the --set values; the same for the check
// before rendering and for every file's own processor.
std::optional<Failure> configure (MainProcessor& processor, const Options& options)
{
    auto& presets = processor.getPresetManager();

    if (options.presetName.isNotEmpty())
    {
        // Built-in and user presets by exact name, a user file winning over a
        // built-in preset of the same name, as in the plug-in's preset menu.
        if (! presets.getAllPresets().contains (options.presetName))
            return Failure { "unknown preset '" + options.presetName + "'" };
        if (! presets.loadPreset (options.presetName))
            return Failure { "cannot read preset '" + options.presetName + "': not a preset file" };
    }

    if (options.presetFile.isNotEmpty())
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (options.presetFile);
        if (! file.existsAsFile())
            return Failure { "cannot read preset file '" + options.presetFile + "': no such file" };
        if (! presets.loadPresetFile (file))
            return Failure { "cannot read preset file '" + options.presetFile + "': not a preset file" };
    }

    return applyAssignments (processor, options);
}

struct Job
{
    juce::String inputName; // as the user named it, for messages
    juce::File input, output;
};

struct Result
{
    Job job;
    juce::String error;
    double durationSeconds = 0.0, realtimeFactor = 0.0, loudnessLufs = 0.0;
    float peakDb = -120.0f;
    juce::int64 clippedSamples = 0;

    bool succeeded() const { return error.isEmpty(); }
};

// Progress over every file of the run: a bar on a terminal, otherwise a line
// each time another tenth is done. Any worker thread may report.
class Progress
{
public:
    Progress (std::ostream& errToUse, bool shown, bool terminalToUse)
        : err (errToUse), show (shown), terminal (terminalToUse) {}

    void setTotal (juce::int64 samples) { total = juce::jmax ((juce::int64) 1, samples); }

    void advance (juce::int64 samples)
    {
        if (! show)
            return;

        const auto done = completed.fetch_add (samples) + samples;
        const auto percent = (int) juce::jmin ((juce::int64) 100, 100 * done / total);
        const std::lock_guard<std::mutex> lock (mutex);

        if (terminal)
        {
            if (percent == lastPercent)
                return;
            const auto filled = percent * progressBarWidth / 100;
            err << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (progressBarWidth - filled), '.')
                << "] " << percent << "%" << std::flush;
            lastPercent = percent;
        }
        else
        {
            const auto step = percent / progressLineStepPercent * progressLineStepPercent;
            if (step == 0 || step <= lastPercent)
                return;
            err << "vantor-render: " << step << "%" << std::endl;
            lastPercent = step;
        }
    }

    void finish()
    {
        if (show && terminal && lastPercent >= 0)
            err << "\n";
    }

private:
    std::ostream& err;
    const bool show, terminal;
    juce::int64 total = 1;
    std::atomic<juce::int64> completed { 0 };
    std::mutex mutex;
    int lastPercent = -1;
};

std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}

// Renders one file into a sibling temporary file, which replaces the target
// only when everything succeeded: a failed run never leaves a partial file.
Result renderFile (const Options& options, const Job& job, Progress& progress)
{
    Result result;
    result.job = job;
    const auto failWith = [&result] (const juce::String& message)
    {
        result.error = message;
        return result;
    };

    const auto& inputName = job.inputName;
    if (! job.input.existsAsFile())
        return failWith ("cannot read '" + inputName + "': no such file");
    if (isSameFile (job.input, job.output))
        return failWith ("output would overwrite the input '" + inputName + "'");

    const auto& format = *options.format;
    if (! job.output.hasFileExtension (format.extension))
        return failWith ("output must be a ." + juce::String (format.extension) + " file for " + format.name + ": '"
                         + job.output.getFullPathName() + "'");
    if (job.output.isDirectory())
        return failWith ("output '" + job.output.getFullPathName() + "' is a directory");

    auto reader = openReader (job.input);
    if (reader == nullptr)
        return failWith ("cannot read '" + inputName + "': not an audio file this build can decode");

    const auto inputChannels = (int) reader->numChannels;
    const auto sampleRate = reader->sampleRate;
    const auto totalSamples = reader->lengthInSamples;

    if (inputChannels < 1 || inputChannels > 2)
        return failWith ("'" + inputName + "' has " + juce::String (inputChannels) + " channels; mono and stereo are supported");
    if (! (sampleRate >= 8000.0 && sampleRate <= 768000.0))
        return failWith ("'" + inputName + "' has an unsupported sample rate (" + juce::String (sampleRate) + " Hz)");

    MainProcessor processor { Service::PresetManager::FolderPolicy::leaveAsIs };
    if (auto failure = configure (processor, options))
        return failWith (failure->message);

    const auto channels = options.stereoOut ? 2 : inputChannels;
    const auto layout = channels == 2 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono();
    if (! processor.setBusesLayout ({ { layout }, { layout } }))
        return failWith ("the processor rejected a " + juce::String (channels) + "-channel layout");

    processor.setRateAndBufferSizeDetails (sampleRate, options.blockSize);
    processor.prepareToPlay (sampleRate, options.blockSize);

    if (! job.output.getParentDirectory().isDirectory())
        return failWith ("cannot write '" + job.output.getFullPathName() + "': its folder does not exist");

    juce::TemporaryFile temporary (job.output);
    std::unique_ptr<juce::FileOutputStream> stream (temporary.getFile().createOutputStream());
    if (stream == nullptr || stream->failedToOpen())
        return failWith ("cannot write '" + job.output.getFullPathName() + "': permission denied or read-only location");

    std::unique_ptr<juce::AudioFormat> audioFormat;
    if (juce::String (format.extension) == "flac")
        audioFormat = std::make_unique<juce::FlacAudioFormat>();
    else
        audioFormat = std::make_unique<juce::WavAudioFormat>();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        audioFormat->createWriterFor (stream.get(), sampleRate, (unsigned int) channels, format.bitsPerSample, {}, 0));
    if (writer == nullptr)
        return failWith ("cannot write '" + job.output.getFullPathName() + "' as " + format.name + " at this sample rate");
    stream.release(); // the writer owns the stream now

    const auto started = std::chrono::steady_clock::now();
    juce::AudioBuffer<float> buffer (channels, options.blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 done = 0, preRoll = (juce::int64) (preRollSeconds * sampleRate); done < preRoll; done += options.blockSize)
    {
        buffer.setSize (channels, (int) juce::jmin ((juce::int64) options.blockSize, preRoll - done), false, false, true);
        buffer.clear();
        processor.processBlock (buffer, midi);
    }

    // Aligned, the first `latency` samples out are dropped and as many
    // samples of silence after the file bring out its tail.
    const auto latency = options.align ? (juce::int64) processor.getLatencySamples() : 0;
    LoudnessMeter loudness (sampleRate, channels);
    float peak = 0.0f;

    for (juce::int64 position = 0; position < totalSamples + latency; position += options.blockSize)
    {
        const auto length = (int) juce::jmin ((juce::int64) options.blockSize, totalSamples + latency - position);
        buffer.setSize (channels, length, false, false, true);
        buffer.clear();

        const auto fromFile = (int) juce::jlimit ((juce::int64) 0, (juce::int64) length, totalSamples - position);
        if (fromFile > 0 && ! reader->read (&buffer, 0, fromFile, position, true, inputChannels > 1))
            return failWith ("read error in '" + inputName + "'");
        if (channels > inputChannels)
            buffer.copyFrom (1, 0, buffer, 0, 0, length);

        processor.processBlock (buffer, midi);

        const auto skip = (int) juce::jlimit ((juce::int64) 0, (juce::int64) length, latency - position);
        const auto keep = length - skip;
        if (keep <= 0)
            continue;

        for (int channel = 0; channel < channels; ++channel)
        {
            peak = juce::jmax (peak, buffer.getMagnitude (channel, skip, keep));
            if (! format.isFloat)
                for (int i = skip; i < length; ++i)
                    result.clippedSamples += std::abs (buffer.getSample (channel, i)) > 1.0f ? 1 : 0;
        }
        loudness.add (buffer, skip, keep);

        if (! writer->writeFromAudioSampleBuffer (buffer, skip, keep))
            return failWith ("cannot write '" + job.output.getFullPathName() + "': disk full or write error");

        progress.advance (keep);
    }

    writer.reset();
    if (! temporary.overwriteTargetFileWithTemporary())
        return failWith ("cannot write '" + job.output.getFullPathName() + "': could not replace the file");

    const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    result.durationSeconds = (double) totalSamples / sampleRate;
    result.realtimeFactor = elapsed > 0.0 ? result.durationSeconds / elapsed : 0.0;
    result.peakDb = juce::Decibels::gainToDecibels (peak, -120.0f);
    result.loudnessLufs = loudness.getIntegratedLoudness();
    return result;
}

bool isAudioFile (const juce::File& file)
{
    return file.hasFileExtension ("wav;wave;aif;aiff;flac;ogg");
}

// One job per input file, and per audio file directly inside an input folder.
std::vector<Job> collectJobs (const Options& options, const juce::File& cwd)
{
    std::vector<Job> jobs;
    if (! options.isBatch())
    {
        jobs.push_back ({ options.inputs[0], cwd.getChildFile (options.inputs[0]), cwd.getChildFile (options.outputPath) });
        return jobs;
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
                if (isAudioFile (file))
                    jobs.push_back ({ file.getFullPathName(), file, outputFor (file) });
        }
        else
        {
            jobs.push_back ({ name, input, outputFor (input) });
        }
    }
    return jobs;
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
        if (auto reader = openReader (job.input); reader != nullptr && reader->sampleRate > 0.0)
        {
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
    return juce::var (object);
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
    out << ")" << std::endl;
}
} // namespace

int runRenderer (const juce::StringArray& arguments, std::ostream& out, std::ostream& err, bool errIsTerminal)
{
    Options options;
    if (auto failure = parseOptions (arguments, options))
        return fail (err, failure->message);

    if (options.help)
    {
        out << usageText;
        return 0;
    }

    // Reads presets, creates nothing on disk.
    MainProcessor processor { Service::PresetManager::FolderPolicy::leaveAsIs };

    if (options.listParams)
    {
        listParameters (processor, out);
        return 0;
    }

    if (options.listPresets)
    {
        for (const auto& name : processor.getPresetManager().getAllPresets())
            if (name != Service::PresetManager::comingSoonEntry)
                out << name << "\n";
        return 0;
    }

    // The settings are checked once, before any file is touched.
    if (auto failure = configure (processor, options))
        return fail (err, failure->message);

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (options.isBatch())
    {
        const auto folder = cwd.getChildFile (options.outputFolder);
        if (folder.existsAsFile())
            return fail (err, "-o '" + options.outputFolder + "' is a file, not a folder");
        if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
            return fail (err, "cannot create the output folder '" + options.outputFolder + "'");
    }

    const auto jobs = collectJobs (options, cwd);
    if (jobs.empty())
        return fail (err, "no audio files in the inputs");

    const auto amount = audioIn (jobs);
    Progress progress (err, ! options.quiet && amount.seconds > progressThresholdSeconds, errIsTerminal);
    progress.setTotal (amount.samples);

    std::vector<Result> results (jobs.size());
    std::atomic<size_t> next { 0 };
    const auto work = [&]
    {
        for (auto index = next.fetch_add (1); index < jobs.size(); index = next.fetch_add (1))
            results[index] = renderFile (options, jobs[index], progress);
    };

    const auto workers = juce::jmin ((size_t) options.jobs, jobs.size());
    std::vector<std::thread> threads;
    for (size_t i = 1; i < workers; ++i)
        threads.emplace_back (work);
    work();
    for (auto& thread : threads)
        thread.join();
    progress.finish();

    int failures = 0;
    juce::Array<juce::var> summaries;
    for (const auto& result : results)
    {
        if (! result.succeeded())
        {
            ++failures;
            fail (err, options.isBatch() ? result.job.inputName + ": " + result.error : result.error);
        }
        else if (! options.quiet && ! options.json)
        {
            printSummary (out, result);
        }
        summaries.add (toJson (result));
    }

    if (options.json)
        out << juce::JSON::toString (juce::var (summaries), false).toStdString() << std::endl;

    return failures == 0 ? 0 : 1;
}
} // namespace Vantor::Cli
