#include "MidiLearnMap.h"
#include "ProgramChangeMap.h"

namespace
{
constexpr float rangeSteps = 65535.0f;
constexpr int modeShift = 16;
constexpr int minimumShift = 24;
constexpr int maximumShift = 40;
constexpr juce::uint64 sixteenBits = 0xffff;

const char* modeName (MidiLearnMap::Mode mode)
{
    switch (mode)
    {
        case MidiLearnMap::Mode::switchAtThreshold: return "switch";
        case MidiLearnMap::Mode::switchEachPress: return "press";
        case MidiLearnMap::Mode::range: break;
    }
    return "range";
}

std::optional<MidiLearnMap::Mode> modeNamed (const juce::String& name)
{
    for (const auto mode : { MidiLearnMap::Mode::range, MidiLearnMap::Mode::switchAtThreshold, MidiLearnMap::Mode::switchEachPress })
        if (name == modeName (mode))
            return mode;
    return std::nullopt;
}

juce::uint64 quantise (float normalised)
{
    return (juce::uint64) juce::roundToInt (juce::jlimit (0.0f, 1.0f, normalised) * rangeSteps);
}
} // namespace

bool MidiLearnMap::Assignment::operator== (const Assignment& other) const noexcept
{
    return channel == other.channel && controller == other.controller && target == other.target && mode == other.mode
           && minimum == other.minimum && maximum == other.maximum;
}

MidiLearnMap::MidiLearnMap (std::vector<Target> targetsToUse) : targets (std::move (targetsToUse))
{
    jassert ((int) targets.size() <= maxTargets);
}

int MidiLearnMap::findTarget (const juce::String& id) const noexcept
{
    for (size_t i = 0; i < targets.size(); ++i)
        if (targets[i].id == id)
            return (int) i;
    return -1;
}

juce::uint64 MidiLearnMap::pack (const Assignment& assignment) noexcept
{
    return (juce::uint64) (assignment.target + 1) | ((juce::uint64) assignment.mode << modeShift)
           | (quantise (assignment.minimum) << minimumShift) | (quantise (assignment.maximum) << maximumShift);
}

MidiLearnMap::Assignment MidiLearnMap::unpack (juce::uint64 word, int cell) noexcept
{
    Assignment assignment;
    assignment.channel = cell / numControllers;
    assignment.controller = cell % numControllers;
    assignment.target = (int) (word & sixteenBits) - 1;
    assignment.mode = (Mode) ((word >> modeShift) & 0x3);
    assignment.minimum = (float) ((word >> minimumShift) & sixteenBits) / rangeSteps;
    assignment.maximum = (float) ((word >> maximumShift) & sixteenBits) / rangeSteps;
    return assignment;
}

void MidiLearnMap::store (int cell, juce::uint64 word) noexcept
{
    const auto before = cells[(size_t) cell].exchange (word);
    assignedCount.fetch_add ((word != 0 ? 1 : 0) - (before != 0 ? 1 : 0));
}

void MidiLearnMap::removeTarget (int target, int exceptCell) noexcept
{
    // A fixed 2176 words: bounded, and only when an assignment is made.
    for (int cell = 0; cell < numCells; ++cell)
    {
        const auto word = cells[(size_t) cell].load();
        if (cell != exceptCell && word != 0 && (int) (word & sixteenBits) - 1 == target)
            store (cell, 0);
    }
}

MidiLearnMap::Action MidiLearnMap::handleController (int channel, int controller, int value) noexcept
{
    if (! juce::isPositiveAndNotGreaterThan (channel, numChannels) || channel == omniChannel
        || ! juce::isPositiveAndBelow (controller, numControllers) || ! juce::isPositiveAndBelow (value, 128))
        return {};

    const auto armed = armedTarget.exchange (-1);
    if (juce::isPositiveAndBelow (armed, (int) targets.size()))
    {
        Assignment learned;
        learned.channel = channel;
        learned.controller = controller;
        learned.target = armed;
        learned.mode = targets[(size_t) armed].isSwitch ? Mode::switchAtThreshold : Mode::range;
        const auto cell = cellIndex (channel, controller);
        store (cell, pack (learned));
        removeTarget (armed, cell);
        // The press that taught it counts from here on.
        pressed[(size_t) cell] = value >= switchThreshold;
    }

    // The channel's own assignment wins over an omni one.
    for (const auto cell : { cellIndex (channel, controller), cellIndex (omniChannel, controller) })
        if (const auto word = cells[(size_t) cell].load(); word != 0)
            return actionFor (word, cell, value);
    return {};
}

MidiLearnMap::Action MidiLearnMap::actionFor (juce::uint64 word, int cell, int value) noexcept
{
    const auto assignment = unpack (word, cell);
    if (! juce::isPositiveAndBelow (assignment.target, (int) targets.size()))
        return {};

    const auto isPressed = value >= switchThreshold;
    const auto wasPressed = std::exchange (pressed[(size_t) cell], isPressed);
    Action action;
    action.target = assignment.target;
    switch (assignment.mode)
    {
        case Mode::switchAtThreshold:
            action.kind = Action::Kind::set;
            action.normalised = isPressed ? 1.0f : 0.0f;
            break;
        case Mode::switchEachPress:
            action.kind = isPressed && ! wasPressed ? Action::Kind::flip : Action::Kind::none;
            break;
        case Mode::range:
            action.kind = Action::Kind::set;
            action.normalised = juce::jmap ((float) value / 127.0f, assignment.minimum, assignment.maximum);
            break;
    }
    return action;
}

void MidiLearnMap::arm (int target) noexcept
{
    armedTarget.store (juce::isPositiveAndBelow (target, (int) targets.size()) ? target : -1);
}

std::optional<MidiLearnMap::Assignment> MidiLearnMap::findAssignment (int target) const noexcept
{
    for (int cell = 0; cell < numCells; ++cell)
        if (const auto word = cells[(size_t) cell].load(); word != 0 && (int) (word & sixteenBits) - 1 == target)
            return unpack (word, cell);
    return std::nullopt;
}

std::vector<MidiLearnMap::Assignment> MidiLearnMap::getAssignments() const
{
    std::vector<Assignment> all;
    for (int cell = 0; cell < numCells; ++cell)
        if (const auto word = cells[(size_t) cell].load(); word != 0)
            all.push_back (unpack (word, cell));
    return all;
}

bool MidiLearnMap::assign (Assignment assignment) noexcept
{
    if (! juce::isPositiveAndNotGreaterThan (assignment.channel, numChannels)
        || ! juce::isPositiveAndBelow (assignment.controller, numControllers)
        || ! juce::isPositiveAndBelow (assignment.target, (int) targets.size())
        || ! (assignment.minimum >= 0.0f && assignment.minimum <= 1.0f)
        || ! (assignment.maximum >= 0.0f && assignment.maximum <= 1.0f))
        return false;
    const auto cell = cellIndex (assignment.channel, assignment.controller);
    store (cell, pack (assignment));
    removeTarget (assignment.target, cell);
    return true;
}

void MidiLearnMap::forget (int target) noexcept
{
    removeTarget (target, -1);
}

void MidiLearnMap::clear() noexcept
{
    for (int cell = 0; cell < numCells; ++cell)
        if (cells[(size_t) cell].load() != 0)
            store (cell, 0);
}

std::unique_ptr<juce::XmlElement> MidiLearnMap::toXml() const
{
    auto element = std::make_unique<juce::XmlElement> (elementTag);
    for (const auto& assignment : getAssignments())
    {
        auto* child = element->createNewChildElement (assignmentTag);
        child->setAttribute ("target", targets[(size_t) assignment.target].id);
        child->setAttribute ("channel", assignment.channel);
        child->setAttribute ("controller", assignment.controller);
        child->setAttribute ("mode", modeName (assignment.mode));
        child->setAttribute ("minimum", assignment.minimum);
        child->setAttribute ("maximum", assignment.maximum);
    }
    return element;
}

void MidiLearnMap::replaceFromXml (const juce::XmlElement* element)
{
    clear();
    if (element == nullptr)
        return;
    for (const auto* child : element->getChildWithTagNameIterator (assignmentTag))
    {
        const auto mode = modeNamed (child->getStringAttribute ("mode"));
        if (! mode.has_value())
            continue;
        Assignment assignment;
        assignment.target = findTarget (child->getStringAttribute ("target"));
        assignment.channel = child->getIntAttribute ("channel", -1);
        assignment.controller = child->getIntAttribute ("controller", -1);
        assignment.mode = *mode;
        assignment.minimum = (float) child->getDoubleAttribute ("minimum", 0.0);
        assignment.maximum = (float) child->getDoubleAttribute ("maximum", 1.0);
        assign (assignment);
    }
}

juce::File MidiLearnMap::getDefaultFile()
{
    return ProgramChangeMap::getDefaultFile().getSiblingFile ("MidiLearn.xml");
}

bool MidiLearnMap::writeTo (const juce::File& file) const
{
    return file.getParentDirectory().createDirectory() && toXml()->writeTo (file);
}

bool MidiLearnMap::readFrom (const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
        return false;
    const auto element = juce::parseXMLIfTagMatches (file, elementTag);
    if (element == nullptr)
        return false;
    replaceFromXml (element.get());
    return true;
}
