#pragma once

// A VST3 bundle's module loaded the way a host loads it, without the
// framework's hosting in between: what a test reads from an instance's edit
// controller is the controller's own answer, not a value the framework's host
// cached when it set it.
#include <juce_core/juce_core.h>
#include <memory>
#include <vector>

namespace TestSupport
{
// One instance: a component and its edit controller, both initialised and
// connected to each other as a host connects them. It must be gone before the
// module that made it is.
class Vst3Instance
{
public:
    ~Vst3Instance();

    struct Parameter
    {
        unsigned int id;
        juce::String title;
        int stepCount;
    };

    // The parameters with steps, which a host shows as switches (one step)
    // and choices; not the host's own bypass and program list.
    std::vector<Parameter> steppedParameters() const;

    void setFromHost (unsigned int id, double normalised);
    double readByHost (unsigned int id) const;

    // The host's save: the component's state.
    juce::MemoryBlock saveState() const;
    // The host's restore: the component's state, then the controller's.
    bool restoreState (const juce::MemoryBlock& state);

    // Playing: activates the component and processes silent stereo blocks,
    // the transport running.
    bool startProcessing (double sampleRate, int blockSize);
    // One block in which the host automates each parameter to one value,
    // handed to the component as its input parameter changes.
    bool processBlock (const std::vector<std::pair<unsigned int, double>>& changes);
    void stopProcessing();

private:
    friend class Vst3Module;
    Vst3Instance() = default;

    struct Parts;
    std::unique_ptr<Parts> parts;
};

class Vst3Module
{
public:
    // bundle: the .vst3 folder; the module is the one shared object inside.
    explicit Vst3Module (const juce::File& bundle);
    ~Vst3Module();

    // Empty once the module is loaded; otherwise what went wrong.
    juce::String error() const;
    // Null when the factory cannot make or connect the two halves.
    std::unique_ptr<Vst3Instance> createInstance();

private:
    struct Loaded;
    std::unique_ptr<Loaded> loaded;

    JUCE_DECLARE_NON_COPYABLE (Vst3Module)
};
} // namespace TestSupport
