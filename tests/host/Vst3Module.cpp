#include "host/Vst3Module.h"

#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <juce_audio_processors/juce_audio_processors.h>

// The SDK's interfaces and the memory stream the framework's hosting
// compiles, declared as the framework declares them for itself.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

namespace TestSupport
{
namespace
{
using namespace Steinberg;

// What a host lays out for a block: one point per changed parameter, at the
// block's start. Lives on the caller's stack for one process call, so its
// reference counting has nothing to free.
class OnePointQueue final : public Vst::IParamValueQueue
{
public:
    OnePointQueue (Vst::ParamID idIn, Vst::ParamValue valueIn) : id (idIn), value (valueIn) {}

    tresult PLUGIN_API queryInterface (const TUID asked, void** object) override
    {
        if (FUnknownPrivate::iidEqual (asked, Vst::IParamValueQueue::iid) || FUnknownPrivate::iidEqual (asked, FUnknown::iid))
        {
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return 1; }
    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& pointValue) override
    {
        if (index != 0)
            return kInvalidArgument;
        sampleOffset = 0;
        pointValue = value;
        return kResultTrue;
    }
    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

private:
    Vst::ParamID id;
    Vst::ParamValue value;
};

class BlockChanges final : public Vst::IParameterChanges
{
public:
    explicit BlockChanges (const std::vector<std::pair<unsigned int, double>>& changes)
    {
        for (const auto& [id, value] : changes)
            queues.emplace_back (id, value);
    }

    tresult PLUGIN_API queryInterface (const TUID asked, void** object) override
    {
        if (FUnknownPrivate::iidEqual (asked, Vst::IParameterChanges::iid) || FUnknownPrivate::iidEqual (asked, FUnknown::iid))
        {
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < (int32) queues.size() ? &queues[(size_t) index] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }

private:
    std::vector<OnePointQueue> queues;
};

// The host as the plug-in sees it: a name. The two halves are connected
// directly, so the plug-in has no messages to ask the host for.
class TestHost final : public Vst::IHostApplication
{
public:
    tresult PLUGIN_API queryInterface (const TUID asked, void** object) override
    {
        if (FUnknownPrivate::iidEqual (asked, Vst::IHostApplication::iid) || FUnknownPrivate::iidEqual (asked, FUnknown::iid))
        {
            addRef();
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return (uint32) ++references; }
    uint32 PLUGIN_API release() override
    {
        const auto left = --references;
        if (left == 0)
            delete this;
        return (uint32) left;
    }

    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const juce::String hostName ("Vantor host tests");
        std::fill (name, name + 128, Vst::TChar {});
        for (int i = 0; i < hostName.length(); ++i)
            name[i] = (Vst::TChar) hostName[i];
        return kResultOk;
    }
    tresult PLUGIN_API createInstance (TUID, TUID, void** object) override
    {
        *object = nullptr;
        return kResultFalse;
    }

private:
    std::atomic<int> references { 1 };
};

template <typename Interface>
IPtr<Interface> queried (FUnknown* object)
{
    Interface* result = nullptr;
    if (object == nullptr || object->queryInterface (Interface::iid, (void**) &result) != kResultOk)
        return {};
    return owned (result);
}

juce::File moduleInside (const juce::File& bundle)
{
    // Contents/<architecture>-linux/<name>.so, whatever this machine is.
    for (const auto& folder : bundle.getChildFile ("Contents").findChildFiles (juce::File::findDirectories, false, "*-linux"))
        for (const auto& object : folder.findChildFiles (juce::File::findFiles, false, "*.so"))
            return object;
    return {};
}
} // namespace

//==============================================================================
struct Vst3Instance::Parts
{
    IPtr<Vst::IComponent> component;
    IPtr<Vst::IAudioProcessor> processor;
    IPtr<Vst::IEditController> controller;
    IPtr<Vst::IConnectionPoint> componentPoint, controllerPoint;
    bool processing = false;
    int blockSize = 0;
    Vst::ProcessContext transport {};
    std::vector<float> left, right;
};

Vst3Instance::~Vst3Instance()
{
    if (parts == nullptr)
        return;
    stopProcessing();
    if (parts->componentPoint != nullptr && parts->controllerPoint != nullptr)
    {
        parts->componentPoint->disconnect (parts->controllerPoint);
        parts->controllerPoint->disconnect (parts->componentPoint);
    }
    if (parts->controller != nullptr)
        parts->controller->terminate();
    if (parts->component != nullptr)
        parts->component->terminate();
}

std::vector<Vst3Instance::Parameter> Vst3Instance::steppedParameters() const
{
    std::vector<Parameter> found;
    for (int32 i = 0; i < parts->controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (parts->controller->getParameterInfo (i, info) == kResultOk && info.stepCount > 0
            && (info.flags & (Vst::ParameterInfo::kIsBypass | Vst::ParameterInfo::kIsProgramChange)) == 0)
            found.push_back ({ info.id,
                               juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.title))),
                               info.stepCount });
    }
    return found;
}

void Vst3Instance::setFromHost (unsigned int id, double normalised)
{
    parts->controller->setParamNormalized (id, normalised);
}

double Vst3Instance::readByHost (unsigned int id) const
{
    return parts->controller->getParamNormalized (id);
}

juce::MemoryBlock Vst3Instance::saveState() const
{
    auto stream = owned (new MemoryStream());
    if (parts->component->getState (stream) != kResultOk)
        return {};
    return { stream->getData(), (size_t) stream->getSize() };
}

bool Vst3Instance::restoreState (const juce::MemoryBlock& state)
{
    // The host's own copy of the block, as it reads one from a project.
    auto stream = owned (new MemoryStream());
    int32 written = 0;
    stream->write (const_cast<void*> (state.getData()), (int32) state.getSize(), &written);
    stream->seek (0, IBStream::kIBSeekSet, nullptr);
    if (parts->component->setState (stream) != kResultOk)
        return false;
    stream->seek (0, IBStream::kIBSeekSet, nullptr);
    // The framework's controller answers "not implemented" after it has read
    // the values back, which hosts ignore.
    parts->controller->setComponentState (stream);
    return true;
}

bool Vst3Instance::startProcessing (double sampleRate, int blockSize)
{
    Vst::SpeakerArrangement stereo[] = { Vst::SpeakerArr::kStereo };
    if (parts->processor->setBusArrangements (stereo, 1, stereo, 1) != kResultTrue)
        return false;
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
    if (parts->processor->setupProcessing (setup) != kResultOk)
        return false;
    parts->component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    parts->component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    if (parts->component->setActive (true) != kResultOk)
        return false;
    parts->processor->setProcessing (true);
    parts->processing = true;
    parts->blockSize = blockSize;
    parts->left.assign ((size_t) blockSize, 0.0f);
    parts->right.assign ((size_t) blockSize, 0.0f);
    parts->transport.state = Vst::ProcessContext::kPlaying;
    parts->transport.sampleRate = sampleRate;
    // The first block tells the plug-in the transport is running; the
    // framework's controller hands the host's values on to the processor only
    // while it is not.
    return processBlock ({});
}

bool Vst3Instance::processBlock (const std::vector<std::pair<unsigned int, double>>& changes)
{
    if (! parts->processing)
        return false;

    BlockChanges inputChanges (changes);
    std::fill (parts->left.begin(), parts->left.end(), 0.0f);
    std::fill (parts->right.begin(), parts->right.end(), 0.0f);
    float* channels[] = { parts->left.data(), parts->right.data() };
    // In place, as many hosts process.
    Vst::AudioBusBuffers input, output;
    input.numChannels = output.numChannels = 2;
    input.channelBuffers32 = output.channelBuffers32 = channels;

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = parts->blockSize;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &input;
    data.outputs = &output;
    data.inputParameterChanges = &inputChanges;
    data.processContext = &parts->transport;
    const auto processed = parts->processor->process (data) == kResultOk;
    parts->transport.projectTimeSamples += parts->blockSize;
    return processed;
}

void Vst3Instance::stopProcessing()
{
    if (! parts->processing)
        return;
    parts->processor->setProcessing (false);
    parts->component->setActive (false);
    parts->processing = false;
}

//==============================================================================
struct Vst3Module::Loaded
{
    void* handle = nullptr;
    IPtr<IPluginFactory> factory;
    IPtr<Vst::IHostApplication> host;
    juce::String failure;
    bool entered = false;
};

Vst3Module::Vst3Module (const juce::File& bundle) : loaded (std::make_unique<Loaded>())
{
    const auto object = moduleInside (bundle);
    loaded->handle = object == juce::File() ? nullptr : dlopen (object.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (loaded->handle == nullptr)
    {
        loaded->failure = "no module in " + bundle.getFullPathName() + (object == juce::File() ? "" : ": " + juce::String (dlerror()));
        return;
    }

    using Entry = bool (*) (void*);
    using GetFactory = IPluginFactory* (*)();
    const auto entry = reinterpret_cast<Entry> (dlsym (loaded->handle, "ModuleEntry"));
    const auto getFactory = reinterpret_cast<GetFactory> (dlsym (loaded->handle, "GetPluginFactory"));
    if (entry == nullptr || getFactory == nullptr || ! (loaded->entered = entry (loaded->handle)))
    {
        loaded->failure = "the module does not start as a VST3 module";
        return;
    }

    loaded->factory = owned (getFactory());
    if (loaded->factory == nullptr)
        loaded->failure = "the module has no factory";
    // The factory is one for the whole process, shared with any other host in
    // it: no host context is set on it, the instances get this one when
    // they are initialised.
    loaded->host = owned (static_cast<Vst::IHostApplication*> (new TestHost()));
}

Vst3Module::~Vst3Module()
{
    loaded->factory = nullptr;
    loaded->host = nullptr;
    if (loaded->entered)
        if (const auto exit = reinterpret_cast<bool (*)()> (dlsym (loaded->handle, "ModuleExit")))
            exit();
    if (loaded->handle != nullptr)
        dlclose (loaded->handle);
}

juce::String Vst3Module::error() const
{
    return loaded->failure;
}

std::unique_ptr<Vst3Instance> Vst3Module::createInstance()
{
    if (loaded->factory == nullptr)
        return nullptr;

    TUID componentClass {};
    bool foundComponent = false;
    for (int32 i = 0; i < loaded->factory->countClasses() && ! foundComponent; ++i)
    {
        PClassInfo info {};
        if (loaded->factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
        {
            std::memcpy (componentClass, info.cid, sizeof (TUID));
            foundComponent = true;
        }
    }
    if (! foundComponent)
        return nullptr;

    std::unique_ptr<Vst3Instance> instance (new Vst3Instance());
    instance->parts = std::make_unique<Vst3Instance::Parts>();
    auto& parts = *instance->parts;

    Vst::IComponent* component = nullptr;
    if (loaded->factory->createInstance (componentClass, Vst::IComponent::iid, (void**) &component) != kResultOk || component == nullptr)
        return nullptr;
    parts.component = owned (component);
    if (parts.component->initialize (loaded->host) != kResultOk)
        return nullptr;
    parts.processor = queried<Vst::IAudioProcessor> (parts.component);

    TUID controllerClass {};
    Vst::IEditController* controller = nullptr;
    if (parts.component->getControllerClassId (controllerClass) != kResultOk
        || loaded->factory->createInstance (controllerClass, Vst::IEditController::iid, (void**) &controller) != kResultOk
        || controller == nullptr)
        return nullptr;
    parts.controller = owned (controller);
    if (parts.controller->initialize (loaded->host) != kResultOk)
        return nullptr;

    // Connected directly, as most hosts do, and in the order they do.
    parts.componentPoint = queried<Vst::IConnectionPoint> (parts.component);
    parts.controllerPoint = queried<Vst::IConnectionPoint> (parts.controller);
    if (parts.processor == nullptr || parts.componentPoint == nullptr || parts.controllerPoint == nullptr)
        return nullptr;
    parts.componentPoint->connect (parts.controllerPoint);
    parts.controllerPoint->connect (parts.componentPoint);

    // The controller starts from the component's state, as after any load.
    auto stream = owned (new MemoryStream());
    if (parts.component->getState (stream) != kResultOk)
        return nullptr;
    stream->seek (0, IBStream::kIBSeekSet, nullptr);
    parts.controller->setComponentState (stream);
    return instance;
}
} // namespace TestSupport
