#pragma once

#include <juce_core/juce_core.h>

#include "stages/models/UserModelLoader.h"

// A stage's user model in the stored state: a child element (its tag the
// stage's) with the file's path and content hash, written only while a user
// model plays. Older builds keep an element they do not know in the tree and
// ignore it. Message thread, or whichever thread stores and restores state.
namespace Vantor::UserModelElement
{
constexpr const char* pathAttribute = "path";
constexpr const char* hashAttribute = "hash";

void write (juce::XmlElement& root, const char* tag, const UserModelLoader& loader);
// Takes the element out of the document and asks the loader for its file; a
// document without the element is a session of the built-in model.
void read (juce::XmlElement& root, const char* tag, UserModelLoader& loader);
} // namespace Vantor::UserModelElement
