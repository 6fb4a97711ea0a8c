#include "RenderOptions.h"

#include "stages/models/UserModelLoader.h"

namespace Vantor::Cli
{
namespace
{
constexpr int defaultBlockSizeSamples = 512;
constexpr int maximumBlockSizeSamples = 65536;
constexpr int maximumJobs = 256;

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

const char* const usage =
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
    "  --amp-model PATH   play a model file (.nam, or Vantor's own) in the amp\n"
    "                     instead of the built-in model\n"
    "  --pedal-model PATH play a pedal capture (.nam, or Vantor's own) in the\n"
    "                     Faux-tin instead of its built-in model (the pedal\n"
    "                     still needs switching on: --set pluginEnabledTS808=on)\n"
    "  --input-level-dbu N the dBu that reads 0 dBFS at the recording's\n"
    "                     interface: a model file made at another level hears\n"
    "                     its input scaled to match (default: no calibration)\n"
    "  --set ID=VALUE     set a parameter in its own units (repeatable; applied\n"
    "                     after the preset). Switches take on/off, true/false or\n"
    "                     1/0, choices take their index or their text\n"
    "  --block-size N     samples per processing block (1 to 65536, default 512)\n"
    "  --stereo-out       render a mono input to two channels (mono in, stereo out)\n"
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

std::optional<int> parseCount (const std::optional<juce::String>& value, int maximum)
{
    if (! value || value->isEmpty() || ! value->containsOnly ("0123456789"))
        return std::nullopt;
    const auto count = value->getLargeIntValue();
    if (count < 1 || count > maximum)
        return std::nullopt;
    return (int) count;
}
} // namespace

Options::Options()
    : blockSize (defaultBlockSizeSamples), jobs (juce::jmax (1, juce::SystemStats::getNumCpus())), format (findFormat ("wav24"))
{
}

const char* usageText()
{
    return usage;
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
        else if (argument == "--amp-model" || argument == "--pedal-model")
        {
            const auto value = nextValue();
            if (! value || value->isEmpty())
                return Failure { argument + " needs a model file" };
            (argument == "--amp-model" ? options.ampModel : options.pedalModel) = *value;
        }
        else if (argument == "--input-level-dbu")
        {
            const auto value = nextValue();
            const auto text = value ? value->trim() : juce::String();
            const auto level = text.isNotEmpty() && text.containsOnly ("+-.0123456789")
                                   ? UserModelLoader::checkedInterfaceLevel (text.getDoubleValue())
                                   : std::nullopt;
            if (! level)
                return Failure { "--input-level-dbu needs a level in dBu from "
                                 + juce::String (UserModelLoader::minimumInterfaceLevelDbu) + " to "
                                 + juce::String (UserModelLoader::maximumInterfaceLevelDbu) };
            options.inputLevelDbu = level;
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
            const auto size = parseCount (nextValue(), maximumBlockSizeSamples);
            if (! size)
                return Failure { "--block-size needs a whole number from 1 to " + juce::String (maximumBlockSizeSamples) };
            options.blockSize = *size;
        }
        else if (argument == "--jobs")
        {
            const auto jobs = parseCount (nextValue(), maximumJobs);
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
} // namespace Vantor::Cli
