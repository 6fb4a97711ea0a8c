#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <optional>
#include <vector>

// Which MIDI controller moves which control: a table of (channel or omni,
// controller number) to a target, an index into the list the processor
// prepares (its parameters, then the tuner's mute). The audio thread reads
// and, while a target is armed for learning, writes it; the message thread
// edits it. Every cell is one lock-free atomic word holding the whole
// assignment, so neither side ever locks, waits or allocates, and a reader
// sees an assignment whole or not at all.
class MidiLearnMap
{
public:
    static constexpr int omniChannel = 0;
    static constexpr int numChannels = 16;
    static constexpr int numControllers = 128;
    // A controller value from here up is "pressed", below it "released".
    static constexpr int switchThreshold = 64;
    static constexpr int maxTargets = 0xfffe;
    // In stored documents and the settings file.
    static constexpr const char* elementTag = "MidiLearn";
    static constexpr const char* assignmentTag = "Assignment";

    enum class Mode
    {
        // The controller's 0 to 127 across the target's normalised range,
        // narrowed to [minimum, maximum].
        range,
        // A switch: on from 64 up, off below.
        switchAtThreshold,
        // A switch: flips each time the value rises through 64.
        switchEachPress
    };

    struct Target
    {
        juce::String id;
        bool isSwitch = false;
    };

    struct Assignment
    {
        int channel = omniChannel; // 1 to 16, or omni
        int controller = 0;
        int target = -1;
        Mode mode = Mode::range;
        float minimum = 0.0f, maximum = 1.0f;

        bool operator== (const Assignment& other) const noexcept;
    };

    // What a controller event asks of its target.
    struct Action
    {
        enum class Kind
        {
            none,
            set,
            flip
        };
        Kind kind = Kind::none;
        int target = -1;
        float normalised = 0.0f;
    };

    explicit MidiLearnMap (std::vector<Target> targets);

    const std::vector<Target>& getTargets() const noexcept { return targets; }
    int findTarget (const juce::String& id) const noexcept;

    // The audio thread: a controller event (channel 1 to 16, controller and
    // value 0 to 127). An armed target is assigned this controller first.
    Action handleController (int channel, int controller, int value) noexcept;
    // Any thread: whether anything is assigned or armed (the audio thread
    // skips reading controllers otherwise).
    bool isActive() const noexcept { return assignedCount.load() > 0 || armedTarget.load() >= 0; }

    // Message thread.
    void arm (int target) noexcept;
    void disarm() noexcept { armedTarget.store (-1); }
    int getArmedTarget() const noexcept { return armedTarget.load(); }
    // The one assignment of a target (learning gives each target one).
    std::optional<Assignment> findAssignment (int target) const noexcept;
    std::vector<Assignment> getAssignments() const;
    // Replaces whatever was on the assignment's channel and controller, and
    // any other controller of the same target. False for one out of range.
    bool assign (Assignment assignment) noexcept;
    void forget (int target) noexcept;
    void clear() noexcept;

    // The assignments as an element: one child per assignment, naming its
    // target by id, so a document outlives a change in the target list.
    std::unique_ptr<juce::XmlElement> toXml() const;
    // Replaces every assignment; no element means none. Children that name
    // no known target, or hold values out of range, are skipped.
    void replaceFromXml (const juce::XmlElement* element);

    // The user's default assignments for new instances: beside the program
    // change settings, in the same folder.
    static juce::File getDefaultFile();
    bool writeTo (const juce::File& file) const;
    // False (and nothing changed) when the file is missing or unreadable.
    bool readFrom (const juce::File& file);

private:
    using Cell = std::atomic<juce::uint64>;
    static_assert (Cell::is_always_lock_free);
    static constexpr int numCells = (numChannels + 1) * numControllers;

    static int cellIndex (int channel, int controller) noexcept { return channel * numControllers + controller; }
    static juce::uint64 pack (const Assignment& assignment) noexcept;
    static Assignment unpack (juce::uint64 word, int cell) noexcept;
    void store (int cell, juce::uint64 word) noexcept;
    void removeTarget (int target, int exceptCell) noexcept;
    Action actionFor (juce::uint64 word, int cell, int value) noexcept;

    std::vector<Target> targets;
    std::array<Cell, (size_t) numCells> cells {};
    std::atomic<int> assignedCount { 0 };
    std::atomic<int> armedTarget { -1 };
    // The audio thread's alone: whether each cell's last value was pressed,
    // for the switches that flip on each press.
    std::array<bool, (size_t) numCells> pressed {};

    JUCE_DECLARE_NON_COPYABLE (MidiLearnMap)
};
