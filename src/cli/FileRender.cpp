#include "FileRender.h"

#include <chrono>
#include <cmath>

#include "InputReader.h"
#include "Loudness.h"
#include "ParameterText.h"
#include "PathFacts.h"
#include "WavHeader.h"

namespace Vantor::Cli
{
namespace
{
// Silence run through the chain before the file, so the start-up gain ramps
// and the networks have settled when its first sample arrives.
constexpr double preRollSeconds = 0.5;

// Beside the target, so it can replace it by renaming.
juce::File temporaryFileFor (const juce::File& target)
{
    juce::Random random;
    return target.getSiblingFile ("." + target.getFileName() + "." + juce::String::toHexString (random.nextInt64())
                                  + unfinishedRenderSuffix);
}
// Read and checked on the worker as in the plug-in; the renderer waits for
// it, so a file that cannot be used stops the run with its reason. Nothing
// to do for an empty name.
std::optional<Failure> playModel (UserModelSlot& slot, const juce::String& given, const juce::String& what)
{
    if (given.isEmpty())
        return std::nullopt;
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (given);
    slot.getLoader().request (file.getFullPathName());
    if (! slot.waitUntilIdle())
        return Failure { "cannot read " + what + " '" + given + "': reading it took too long" };
    const auto status = slot.getLoader().getStatus();
    if (status.path != file.getFullPathName())
        return Failure { "cannot use " + what + " '" + given + "': "
                         + status.problem.fromFirstOccurrenceOf ("could not be used: ", false, false) };
    return std::nullopt;
}
} // namespace

bool isUnfinishedRender (const juce::File& file)
{
    return file.getFileName().endsWith (unfinishedRenderSuffix);
}

std::optional<Failure> configure (MainProcessor& processor, const Options& options)
{
    auto& presets = processor.getPresetManager();
    // Before a preset's model is asked for; without the flag the settings
    // file's level a new processor took is dropped too.
    processor.setInterfaceInputLevel (options.inputLevelDbu);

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

    // A preset's own amp model is read on the worker: the render waits for
    // it, and one that cannot be used stops the run rather than playing the
    // built-in amp unannounced.
    auto& ampOfPreset = processor.getAmp();
    if (options.ampModel.isEmpty() && ampOfPreset.getRequestedUserModel().isNotEmpty())
    {
        if (! ampOfPreset.waitForUserModel())
            return Failure { "cannot read the preset's amp model: reading it took too long" };
        const auto status = ampOfPreset.getUserModelStatus();
        if (status.playsBuiltIn())
            return Failure { "cannot use the preset's amp model '" + ampOfPreset.getRequestedUserModel() + "': "
                             + status.problem.fromFirstOccurrenceOf ("could not be used: ", false, false)
                                   .upToFirstOccurrenceOf ("; ", false, false) };
    }

    if (auto failed = playModel (processor.getAmp().getModelSlot(), options.ampModel, "amp model"))
        return failed;
    if (auto failed = playModel (processor.getPedals().getTS808().getModelSlot(), options.pedalModel, "pedal model"))
        return failed;

    return applyAssignments (processor, options.assignments);
}

Result renderFile (const Options& options, const Job& job, Progress& progress, const OutputOpener& open)
{
    Result result;
    result.job = job;
    const auto failWith = [&result] (const juce::String& message)
    {
        result.error = message;
        return result;
    };
    const auto stopped = [&job, &result]
    {
        result.interrupted = job.stopSignal != nullptr && job.stopSignal->load() != 0;
        return result.interrupted;
    };

    const auto& inputName = job.inputName;
    // Only regular files are opened: a FIFO or a device would block the run.
    if (const auto kind = kindOf (job.input); kind == FileKind::missing)
        return failWith ("cannot read '" + inputName + "': no such file");
    else if (kind != FileKind::regular)
        return failWith ("cannot read '" + inputName + "': it is " + describe (kind) + ", not a regular file");
    if (isUnfinishedRender (job.input))
        return failWith ("cannot read '" + inputName + "': it is what an interrupted render left, not a take");
    if (isSameFile (job.input, job.output))
        return failWith ("output would overwrite the input '" + inputName + "'");

    const auto& format = *options.format;
    if (! job.output.hasFileExtension (format.extension))
        return failWith ("output must be a ." + juce::String (format.extension) + " file for " + format.name + ": '"
                         + job.output.getFullPathName() + "'");
    if (job.output.isDirectory())
        return failWith ("output '" + job.output.getFullPathName() + "' is a directory");
    // A write-protected file is the user's word that it stays.
    if (isWriteProtected (job.output))
        return failWith ("output '" + job.output.getFullPathName() + "' is write-protected; make it writable or remove it to replace it");

    auto input = openInput (job.input);
    if (input.reader == nullptr && input.problem.isNotEmpty())
        return failWith ("cannot read '" + inputName + "': " + input.problem);
    if (input.reader == nullptr || input.channels < 1 || input.channels > 2)
        return failWith ("'" + inputName + "' has " + juce::String (input.channels) + " channels; mono and stereo are supported");
    auto& reader = input.reader;

    const auto inputChannels = (int) reader->numChannels;
    const auto sampleRate = reader->sampleRate;
    const auto totalSamples = reader->lengthInSamples;
    if (! (sampleRate >= 8000.0 && sampleRate <= 768000.0))
        return failWith ("'" + inputName + "' has an unsupported sample rate (" + juce::String (sampleRate) + " Hz)");

    MainProcessor processor { Service::PresetManager::FolderPolicy::leaveAsIs };
    if (auto failure = configure (processor, options))
        return failWith (failure->message);

    // A mono input rendered to two channels plays as a mono guitar on a
    // stereo track does: mono in, stereo out.
    const auto channels = options.stereoOut ? 2 : inputChannels;
    const auto layoutFor = [] (int count) { return count == 2 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono(); };
    if (! processor.setBusesLayout ({ { layoutFor (inputChannels) }, { layoutFor (channels) } }))
        return failWith ("the processor rejected a " + juce::String (inputChannels) + "-in, " + juce::String (channels) + "-out layout");

    processor.setRateAndBufferSizeDetails (sampleRate, options.blockSize);
    processor.prepareToPlay (sampleRate, options.blockSize);

    if (! job.output.getParentDirectory().isDirectory())
        return failWith ("cannot write '" + job.output.getFullPathName() + "': its folder does not exist");

    juce::TemporaryFile temporary (job.output, temporaryFileFor (job.output));
    auto file = open (temporary.getFile());
    if (file == nullptr)
        return failWith ("cannot write '" + job.output.getFullPathName() + "': permission denied or read-only location");

    std::unique_ptr<juce::AudioFormat> audioFormat;
    if (juce::String (format.extension) == "flac")
        audioFormat = std::make_unique<juce::FlacAudioFormat>();
    else
        audioFormat = std::make_unique<juce::WavAudioFormat>();
    juce::int64 end = 0;
    auto lent = std::make_unique<LentStream> (*file, end);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        audioFormat->createWriterFor (lent.get(), sampleRate, (unsigned int) channels, format.bitsPerSample, {}, 0));
    if (writer == nullptr)
        return failWith ("cannot write '" + job.output.getFullPathName() + "' as " + format.name + " at this sample rate");
    lent.release(); // the writer owns it now
    juce::int64 samplesWritten = 0;

    const auto started = std::chrono::steady_clock::now();
    juce::AudioBuffer<float> buffer (channels, options.blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 done = 0, preRoll = (juce::int64) (preRollSeconds * sampleRate); done < preRoll; done += options.blockSize)
    {
        buffer.setSize (channels, (int) juce::jmin ((juce::int64) options.blockSize, preRoll - done), false, false, true);
        buffer.clear();
        processor.processBlock (buffer, midi);
        if (stopped())
            return failWith ("interrupted");
    }

    // Aligned, the first `latency` samples out are dropped and as many
    // samples of silence after the file bring out its tail.
    const auto latency = options.align ? (juce::int64) processor.getLatencySamples() : 0;
    LoudnessMeter loudness (sampleRate, channels);
    float peak = 0.0f;

    for (juce::int64 position = 0; position < totalSamples + latency; position += options.blockSize)
    {
        if (stopped())
            return failWith ("interrupted");
        const auto length = (int) juce::jmin ((juce::int64) options.blockSize, totalSamples + latency - position);
        buffer.setSize (channels, length, false, false, true);
        buffer.clear();

        const auto fromFile = (int) juce::jlimit ((juce::int64) 0, (juce::int64) length, totalSamples - position);
        if (fromFile > 0 && ! reader->read (&buffer, 0, fromFile, position, true, inputChannels > 1))
            return failWith ("read error in '" + inputName + "'");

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
        samplesWritten += keep;

        progress.advance (keep);
    }

    // The writer's last buffer and its header reach the file as it closes.
    const auto writeFailed = [&job, &failWith] (const juce::String& why)
    { return failWith ("cannot write '" + job.output.getFullPathName() + "': " + why + "; the old file is left as it was"); };
    writer.reset();
    if (const auto closed = file->close(); closed.failed())
        return writeFailed (closed.getErrorMessage().toLowerCase());
    if (const auto size = temporary.getFile().getSize(); size != end)
        return writeFailed ("only " + juce::String (size) + " of " + juce::String (end) + " bytes reached the disk (is it full?)");
    if (juce::String (format.extension) == "wav")
    {
        const auto header = readWavHeader (temporary.getFile());
        const auto expected = samplesWritten * channels * (format.bitsPerSample / 8);
        if (! header || header->declaredDataBytes != expected || header->presentDataBytes() != expected)
            return writeFailed ("the written file does not hold what its header says");
    }
    if (! temporary.overwriteTargetFileWithTemporary())
        return failWith ("cannot write '" + job.output.getFullPathName() + "': could not replace the file");

    const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    result.durationSeconds = (double) totalSamples / sampleRate;
    result.samplesRead = totalSamples;
    result.samplesDeclared = input.declaredSamples;
    result.realtimeFactor = elapsed > 0.0 ? result.durationSeconds / elapsed : 0.0;
    result.peakDb = juce::Decibels::gainToDecibels (peak, -120.0f);
    result.loudnessLufs = loudness.getIntegratedLoudness();
    return result;
}
} // namespace Vantor::Cli
