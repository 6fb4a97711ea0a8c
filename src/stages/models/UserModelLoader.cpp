#include "UserModelLoader.h"

#include <cmath>

#include "ModelEmbedding.h"
#include "core/BoundedFileReader.h"
#include "dsp/neural/user/ModelFileReader.h"

using Vantor::UserModels::ModelEngine;

namespace
{
juce::String nameForPath (const juce::String& path)
{
    return path.fromLastOccurrenceOf ("\\", false, false).fromLastOccurrenceOf ("/", false, false);
}

juce::String fileProblem (const juce::String& path, const juce::String& reason)
{
    return "The model \"" + nameForPath (path) + "\" could not be used: " + reason;
}
} // namespace

UserModelLoader::UserModelLoader (const Role& stageRole) : role (stageRole) {}
UserModelLoader::~UserModelLoader() = default;

juce::String UserModelLoader::hashOf (const void* data, size_t size)
{
    juce::uint64 hash = 0xcbf29ce484222325ull;
    const auto* bytes = static_cast<const juce::uint8*> (data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return juce::String::toHexString ((juce::int64) hash).paddedLeft ('0', 16);
}

void UserModelLoader::request (const juce::String& path, const juce::String& expectedHash, bool restoring,
                               const juce::String& embeddedCopy)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        requestedPath = path;
        requestedHash = expectedHash;
        requestedEmbeddedCopy = embeddedCopy;
        requestRestores = restoring;
        ++requests;
    }
    passes.request();
}

juce::String UserModelLoader::getRequestedPath() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return requestedPath;
}

std::shared_ptr<const juce::MemoryBlock> UserModelLoader::getPlayingContent() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return playingContent;
}

UserModelLoader::Status UserModelLoader::getStatus() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return status;
}

bool UserModelLoader::waitForRequested (int timeoutMilliseconds)
{
    return passes.waitForRequested (timeoutMilliseconds);
}

void UserModelLoader::setProcessing (double sampleRate, int maximumBlockSize, int channels, int minimumLatencySamples)
{
    const std::lock_guard<std::mutex> guard (lock);
    processingRate = sampleRate;
    processingBlock = maximumBlockSize;
    processingChannels = channels;
    processingLatency = minimumLatencySamples;
    generation.fetch_add (1);
}

float UserModelLoader::outputGainFor (const Vantor::UserModels::ModelInfo& info) const noexcept
{
    if (! info.loudnessDb.has_value() || ! std::isfinite (*info.loudnessDb))
        return 1.0f;
    return (float) std::pow (10.0, (role.builtInLoudnessDb - *info.loudnessDb) / 20.0);
}

void UserModelLoader::setInterfaceInputLevel (std::optional<double> dbuAt0dBFS)
{
    const std::lock_guard<std::mutex> guard (lock);
    interfaceLevelDbu = checkedInterfaceLevel (dbuAt0dBFS);
}

std::optional<double> UserModelLoader::checkedInterfaceLevel (std::optional<double> dbuAt0dBFS) noexcept
{
    if (! dbuAt0dBFS.has_value() || ! std::isfinite (*dbuAt0dBFS) || *dbuAt0dBFS < minimumInterfaceLevelDbu
        || *dbuAt0dBFS > maximumInterfaceLevelDbu)
        return std::nullopt;
    return dbuAt0dBFS;
}

float UserModelLoader::inputGainFor (std::optional<double> interfaceDbu, std::optional<double> fileDbu) noexcept
{
    // A file's level outside the plausible range is taken as none too, so a
    // wild value never drives the model by hundreds of dB.
    const auto interfaceLevel = checkedInterfaceLevel (interfaceDbu), fileLevel = checkedInterfaceLevel (fileDbu);
    if (! interfaceLevel.has_value() || ! fileLevel.has_value())
        return 1.0f;
    return (float) std::pow (10.0, (*interfaceLevel - *fileLevel) / 20.0);
}

std::unique_ptr<ModelEngine> UserModelLoader::makeEngine (const Vantor::UserModels::UserModel& model) const
{
    // Under the lock: the processing configuration and the calibration.
    return ModelEngine::make (model, processingRate, processingBlock, processingChannels, processingLatency,
                              outputGainFor (model.getInfo()), role.knobAtUnity,
                              inputGainFor (interfaceLevelDbu, model.getInfo().inputLevelDbu));
}

std::unique_ptr<ModelEngine> UserModelLoader::makeCurrentNow()
{
    const std::lock_guard<std::mutex> guard (lock);
    if (prototype == nullptr)
        return nullptr;
    auto engine = makeEngine (*prototype);
    status.latencySamples = engine != nullptr ? engine->getLatencySamples() : 0;
    return engine;
}

bool UserModelLoader::tryRetire (std::unique_ptr<ModelEngine>& engine) noexcept
{
    const juce::SpinLock::ScopedTryLockType guard (pendingLock);
    if (! guard.isLocked())
        return false;
    for (auto& slot : retired)
    {
        if (slot == nullptr)
        {
            slot = std::move (engine);
            break;
        }
    }
    if (engine != nullptr)
        return false;
    passes.request();
    return true;
}

void UserModelLoader::discardPending()
{
    waitForRequested (5000);
    std::optional<Handover> taken;
    {
        const juce::SpinLock::ScopedLockType guard (pendingLock);
        std::swap (taken, pending);
    }
}

void UserModelLoader::publish (Handover handover)
{
    std::optional<Handover> replaced (std::move (handover));
    {
        const juce::SpinLock::ScopedLockType guard (pendingLock);
        std::swap (replaced, pending);
    }
    // A model the audio thread never took is freed here, off its thread.
    if (ready != nullptr)
        ready();
}

void UserModelLoader::fail (const juce::String& path, const juce::String& reason, bool fallBackToBuiltIn)
{
    const auto fallBack = juce::String ("; the built-in ") + role.builtInName + " plays";
    const auto problem = fileProblem (path, reason) + (fallBackToBuiltIn ? fallBack : juce::String());
    {
        const std::lock_guard<std::mutex> guard (lock);
        status.problem = problem;
        ++status.problemCount;
        status.problemFellBack = fallBackToBuiltIn;
        if (! fallBackToBuiltIn)
            return;
        // The session's model is gone: the built-in one plays, and the path
        // stays asked for, so saving again keeps the player's choice.
        prototype.reset();
        status.path = {};
        status.hash = {};
        status.latencySamples = 0;
        status.name = status.gear = status.author = status.architecture = {};
        status.playsEmbeddedCopy = false;
        playingContent.reset();
    }
    publish ({ nullptr, true, generation.load() });
}

void UserModelLoader::runPass()
{
    // Models the audio thread let go of are freed here.
    {
        std::array<std::unique_ptr<ModelEngine>, 4> freed;
        const juce::SpinLock::ScopedLockType guard (pendingLock);
        std::swap (freed, retired);
    }

    juce::String path, expectedHash, embeddedCopy;
    bool restoring = false;
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (served == requests)
            return;
        served = requests;
        path = requestedPath;
        expectedHash = requestedHash;
        embeddedCopy = requestedEmbeddedCopy;
        restoring = requestRestores;
    }

    if (path.isEmpty())
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            prototype.reset();
            playingContent.reset();
            const auto problem = status.problem;
            const auto count = status.problemCount;
            const auto fellBack = status.problemFellBack;
            status = {};
            status.problem = problem;
            status.problemCount = count;
            status.problemFellBack = fellBack;
        }
        publish ({ nullptr, true, generation.load() });
        return;
    }

    // A session may carry a copy of its file: it plays when the file is
    // gone or has changed, so the session sounds as it was saved.
    std::optional<juce::MemoryBlock> content;
    juce::String hash, fileFault;
    bool hashDiffers = false;
    const juce::File file (juce::File::isAbsolutePath (path) ? path : juce::String());
    if (file == juce::File() || ! file.existsAsFile())
        fileFault = file.isDirectory() ? "it is a folder" : "it could not be found";
    else if (content = Vantor::Files::readRegularFile (file, Vantor::UserModels::maximumModelFileBytes); ! content.has_value())
        fileFault = "it is not a regular file of at most 16 MB";
    else if (hash = hashOf (content->getData(), content->getSize()); expectedHash.isNotEmpty() && hash != expectedHash)
    {
        fileFault = "its content has changed since the session or preset was saved";
        hashDiffers = true;
    }

    bool fromEmbeddedCopy = false;
    if (fileFault.isNotEmpty() && restoring && embeddedCopy.isNotEmpty() && expectedHash.isNotEmpty())
    {
        auto copy = ModelEmbedding::decode (embeddedCopy);
        if (copy.has_value() && hashOf (copy->getData(), copy->getSize()) == expectedHash)
        {
            content = std::move (copy);
            hash = expectedHash;
            fromEmbeddedCopy = true;
        }
    }
    if (! fromEmbeddedCopy && fileFault.isNotEmpty())
        return fail (path, fileFault, restoring || hashDiffers);

    auto loaded = Vantor::UserModels::readModelText (static_cast<const char*> (content->getData()), content->getSize());
    if (loaded.model == nullptr)
        return fail (path, loaded.error, restoring);

    std::unique_ptr<ModelEngine> engine;
    juce::uint32 madeFor = 0;
    {
        const std::lock_guard<std::mutex> guard (lock);
        madeFor = generation.load();
        engine = makeEngine (*loaded.model);
    }
    if (engine == nullptr)
        return fail (path, "its sample rate (" + juce::String (loaded.model->getInfo().sampleRateHz) + " Hz) cannot be played",
                     restoring);

    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto& info = loaded.model->getInfo();
        status.path = path;
        status.hash = hash;
        status.name = info.name;
        status.gear = info.gear();
        status.author = info.author;
        status.architecture = info.architectureName();
        status.sampleRateHz = info.sampleRateHz;
        status.takesKnob = info.takesConditioning;
        status.latencySamples = engine->getLatencySamples();
        status.playsEmbeddedCopy = fromEmbeddedCopy;
        status.problem = {};
        status.problemFellBack = false;
        if (fromEmbeddedCopy)
        {
            status.problem = fileProblem (path, fileFault) + "; the copy stored with the session plays";
            ++status.problemCount;
        }
        prototype = std::move (loaded.model);
        playingContent = std::make_shared<const juce::MemoryBlock> (std::move (*content));
    }
    publish ({ std::move (engine), false, madeFor });
}
