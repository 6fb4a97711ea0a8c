#pragma once

#include "MainEditor.h"

namespace Gui
{
// How the player left the editor (its size and page), kept in a settings
// file by the standalone program so the next start looks the same.
namespace EditorView
{
constexpr const char* widthKey = "editorWidth";
constexpr const char* heightKey = "editorHeight";
constexpr const char* pageKey = "editorPage";

void store (MainEditor& editor, juce::PropertySet& settings);
// Settings without a view, or with one the editor cannot take, change
// nothing (a size goes through the editor's limits).
void restore (MainEditor& editor, const juce::PropertySet& settings);
} // namespace EditorView
} // namespace Gui
