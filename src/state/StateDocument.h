#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The stored state: the host's state block, preset files and built-in preset
// documents are all this one XML document, the parameter state tree plus a
// "CustomIRs" element. Everything that reads, checks or repairs such a
// document lives here.
namespace Vantor::State
{
inline const juce::Identifier stateType { "state" };
inline const juce::Identifier presetNameProperty { "presetName" };
inline const juce::Identifier versionProperty { "version" };
constexpr const char* stateVersion = "1.0.0";
constexpr const char* parameterTag = "PARAM";

// The document inside a host state block, or nullptr for a block that is not
// one complete, well-formed state block.
std::unique_ptr<juce::XmlElement> decodeBlock (const void* data, int sizeInBytes);

// Parses a stored state or preset document; nullptr for text that is not one
// complete, well-formed document.
std::unique_ptr<juce::XmlElement> parseDocument (const juce::String& text);

// The first child with exactly this tag (the framework's look-ups ignore case).
juce::XmlElement* findChild (juce::XmlElement& root, const char* tag);

// Makes a parsed document the parameter state. A PARAM without a value resets
// its parameter to the default; parameters the document does not mention, or
// whose value cannot be read as a number, keep their values. Unknown children
// and all root attributes stay in the tree, and afterwards every parameter's
// PARAM child carries its value.
void replaceParameterState (juce::XmlElement& root, juce::AudioProcessorValueTreeState& valueTreeState);

// Older documents stored the IR menu's last entry, an action rather than a
// cabinet, as a choice; such choices are stored as the entry before it.
void mapLegacyExternalIRChoices (juce::XmlElement& root, int numChoices);
} // namespace Vantor::State
