#pragma once

#include "ProgramChangeMap.h"
#include "presets/PresetManager.h"

#include <atomic>
#include <memory>

// Every preset in the form the audio thread applies (values already parsed),
// with the program-change map resolved against the same list.
struct ProgramTable
{
    std::vector<Service::PresetManager::PreparedPreset> presets;
    std::array<int, ProgramChangeMap::numPrograms> presetForProgram {};
    int channel = ProgramChangeMap::omniChannel;

    bool listensTo (int midiChannel) const noexcept
    {
        return channel == ProgramChangeMap::omniChannel || channel == midiChannel;
    }
};

// Hands a new table to the audio thread without a lock, and frees old tables
// only off the audio thread.
//
// publish (any thread but the audio thread) puts the table in the pending
// slot; one the audio thread never took is freed there and then. take (the
// audio thread) moves the pending table in and the one it replaces into the
// retired slot, but only while that slot is empty, so it never has to free
// anything; the next publish, or the destructor, frees the retired table.
class ProgramTableHandover
{
public:
    ProgramTableHandover() = default;
    ~ProgramTableHandover();

    void publish (std::unique_ptr<ProgramTable> table);

    // The audio thread, at the start of a block: the table to use, which
    // stays valid until the next take.
    const ProgramTable* take() noexcept;

private:
    std::atomic<ProgramTable*> pending { nullptr };
    std::atomic<ProgramTable*> retired { nullptr };
    // Only the audio thread touches it (and the destructor).
    ProgramTable* inUse = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ProgramTableHandover)
};
