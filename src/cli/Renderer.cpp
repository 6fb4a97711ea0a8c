#include "Renderer.h"

#include <chrono>
#include <optional>
#include <ostream>

#include "processor/MainProcessor.h"

namespace Vantor::Cli
{
namespace
{
constexpr int defaultBlockSize = 512;
constexpr int maximumBlockSize = 65536;
constexpr double progressThresholdSeconds = 5.0;
constexpr int progressBarWidth = 40;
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
    "Re-amps a recording through Vantor at the input's sample rate and channel\n"
    "count. The output lines up with the input sample for sample and starts at\n"
    "full level.\n"
    "\n"
    "Options:\n"
    "  --preset NAME      load a built-in or user preset before rendering\n"
    "  --set ID=VALUE     set a parameter in its own units (repeatable; applied\n"
    "                     after --preset). Switches take on/off, true/false or 1/0,\n"
    "                     choices take their index or their text\n"
    "  --block-size N     samples per processing block (1 to 65536, default 512)\n"
    "  --stereo-out       render a mono input to two channels\n"
    "  --format F         wav16, wav24 (default), wav32f (floating point, never\n"
    "                     clips) or flac24; the output's extension must match\n"
    "  --no-align         keep the processor's latency at the start of the output\n"
    "  --list-params      list every parameter (ID, name, range, default, group)\n"
    "  --help             show this text\n";

struct Options
{
    juce::String inputPath, outputPath, presetName;
    std::vector<std::pair<juce::String, juce::String>> assignments;
    int blockSize = defaultBlockSize;
    const OutputFormat* format = findFormat ("wav24");
    bool stereoOut = false, listParams = false, help = false, align = true;
};

struct Failure
{
    juce::String message;
};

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
        else if (argument == "--stereo-out")
            options.stereoOut = true;
        else if (argument == "--no-align")
            options.align = false;
        else if (argument == "--format")
        {
            const auto value = nextValue();
            options.format = value ? findFormat (*value) : nullptr;
            if (options.format == nullptr)
                return Failure { "--format needs one of wav16, wav24, wav32f, flac24" };
        }
        else if (argument == "--preset")
        {
            const auto value = nextValue();
            if (! value)
                return Failure { "--preset needs a preset name" };
            options.presetName = *value;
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
            const auto value = nextValue();
            if (! value || ! value->containsOnly ("0123456789") || value->isEmpty())
                return Failure { "--block-size needs a whole number from 1 to " + juce::String (maximumBlockSize) };
            const auto size = value->getLargeIntValue();
            if (size < 1 || size > maximumBlockSize)
                return Failure { "--block-size must be from 1 to " + juce::String (maximumBlockSize) };
            options.blockSize = (int) size;
        }
        else if (argument.startsWith ("-") && argument != "-")
            return Failure { "unknown option '" + argument + "' (see --help)" };
        else
            positional.add (argument);
    }

    if (options.help || options.listParams)
        return std::nullopt;

    if (positional.size() != 2)
        return Failure { "expected INPUT and OUTPUT (see --help)" };

    options.inputPath = positional[0];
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

void drawProgress (std::ostream& err, double fraction)
{
    const auto filled = (int) (fraction * progressBarWidth);
    err << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (progressBarWidth - filled), '.')
        << "] " << (int) (fraction * 100.0) << "%" << std::flush;
}

int fail (std::ostream& err, const juce::String& message)
{
    err << "vantor-render: " << message << std::endl;
    return 1;
}
} // namespace

int runRenderer (const juce::StringArray& arguments, std::ostream& out, std::ostream& err)
{
    Options options;
    if (auto failure = parseOptions (arguments, options))
        return fail (err, failure->message);

    if (options.help)
    {
        out << usageText;
        return 0;
    }

    MainProcessor processor;

    if (options.listParams)
    {
        listParameters (processor, out);
        return 0;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto inputFile = cwd.getChildFile (options.inputPath);
    const auto outputFile = cwd.getChildFile (options.outputPath);

    if (! inputFile.existsAsFile())
        return fail (err, "cannot read '" + options.inputPath + "': no such file");

    if (isSameFile (inputFile, outputFile))
        return fail (err, "output would overwrite the input '" + options.inputPath + "'");

    const auto& format = *options.format;
    if (! outputFile.hasFileExtension (format.extension))
        return fail (err, "output must be a ." + juce::String (format.extension) + " file for " + format.name + ": '"
                              + options.outputPath + "'");

    if (outputFile.isDirectory())
        return fail (err, "output '" + options.outputPath + "' is a directory");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (inputFile));
    if (reader == nullptr)
        return fail (err, "cannot read '" + options.inputPath + "': not an audio file this build can decode");

    const auto inputChannels = (int) reader->numChannels;
    const auto sampleRate = reader->sampleRate;
    const auto totalSamples = reader->lengthInSamples;

    if (inputChannels < 1 || inputChannels > 2)
        return fail (err, "'" + options.inputPath + "' has " + juce::String (inputChannels) + " channels; mono and stereo are supported");
    if (! (sampleRate >= 8000.0 && sampleRate <= 768000.0))
        return fail (err, "'" + options.inputPath + "' has an unsupported sample rate (" + juce::String (sampleRate) + " Hz)");

    if (options.presetName.isNotEmpty())
    {
        // Built-in and user presets by exact name, a user file winning over a
        // built-in preset of the same name, as in the plug-in's preset menu.
        auto& presets = processor.getPresetManager();
        if (! presets.getAllPresets().contains (options.presetName))
            return fail (err, "unknown preset '" + options.presetName + "'");
        if (! presets.loadPreset (options.presetName))
            return fail (err, "cannot read preset '" + options.presetName + "': not a preset file");
    }

    if (auto failure = applyAssignments (processor, options))
        return fail (err, failure->message);

    const auto channels = options.stereoOut ? 2 : inputChannels;
    const auto layout = channels == 2 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono();
    if (! processor.setBusesLayout ({ { layout }, { layout } }))
        return fail (err, "the processor rejected a " + juce::String (channels) + "-channel layout");

    processor.setRateAndBufferSizeDetails (sampleRate, options.blockSize);
    processor.prepareToPlay (sampleRate, options.blockSize);

    if (! outputFile.getParentDirectory().isDirectory())
        return fail (err, "cannot write '" + options.outputPath + "': its folder does not exist");

    // Render into a sibling temporary file and move it over the target only
    // when everything succeeded, so a failed run never clobbers a good file.
    juce::TemporaryFile temporary (outputFile);
    std::unique_ptr<juce::FileOutputStream> stream (temporary.getFile().createOutputStream());
    if (stream == nullptr || stream->failedToOpen())
        return fail (err, "cannot write '" + options.outputPath + "': permission denied or read-only location");

    std::unique_ptr<juce::AudioFormat> audioFormat;
    if (juce::String (format.extension) == "flac")
        audioFormat = std::make_unique<juce::FlacAudioFormat>();
    else
        audioFormat = std::make_unique<juce::WavAudioFormat>();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        audioFormat->createWriterFor (stream.get(), sampleRate, (unsigned int) channels, format.bitsPerSample, {}, 0));
    if (writer == nullptr)
        return fail (err, "cannot write '" + options.outputPath + "' as " + format.name + " at this sample rate");
    stream.release(); // the writer owns the stream now

    const auto showProgress = (double) totalSamples / sampleRate > progressThresholdSeconds;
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
    float peak = 0.0f;
    juce::int64 clippedSamples = 0;
    int lastPercent = -1;

    for (juce::int64 position = 0; position < totalSamples + latency; position += options.blockSize)
    {
        const auto length = (int) juce::jmin ((juce::int64) options.blockSize, totalSamples + latency - position);
        buffer.setSize (channels, length, false, false, true);
        buffer.clear();

        const auto fromFile = (int) juce::jlimit ((juce::int64) 0, (juce::int64) length, totalSamples - position);
        if (fromFile > 0 && ! reader->read (&buffer, 0, fromFile, position, true, inputChannels > 1))
            return fail (err, "read error in '" + options.inputPath + "'");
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
                    clippedSamples += std::abs (buffer.getSample (channel, i)) > 1.0f ? 1 : 0;
        }

        if (! writer->writeFromAudioSampleBuffer (buffer, skip, keep))
            return fail (err, "cannot write '" + options.outputPath + "': disk full or write error");

        if (showProgress)
        {
            const auto written = juce::jmin (totalSamples, position + length - latency);
            const auto percent = (int) (100 * written / totalSamples);
            if (percent != lastPercent)
            {
                drawProgress (err, (double) written / (double) totalSamples);
                lastPercent = percent;
            }
        }
    }

    if (showProgress)
        err << "\n";

    writer.reset();
    if (! temporary.overwriteTargetFileWithTemporary())
        return fail (err, "cannot write '" + options.outputPath + "': could not replace the file");

    const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    const auto duration = (double) totalSamples / sampleRate;
    const auto peakDb = juce::Decibels::gainToDecibels (peak, -120.0f);

    out << "Rendered " << juce::String (duration, 2) << " s of audio to " << outputFile.getFullPathName()
        << " (" << juce::String (elapsed > 0.0 ? duration / elapsed : 0.0, 1) << "x real time, peak "
        << juce::String (peakDb, 1) << " dBFS";
    if (clippedSamples > 0)
        out << ", " << clippedSamples << " clipped samples; --format wav32f keeps them";
    out << ")" << std::endl;
    return 0;
}
} // namespace Vantor::Cli
