#pragma once

#include <juce_core/juce_core.h>

#include "stages/models/UserModelLoader.h"

namespace Gui
{
// The Amp page's model choice without a window: which files count as amp
// models, where its arrows lead through a folder of them, and how what plays
// reads in the selector.
class ModelSelection
{
public:
    static constexpr const char* builtInName = "Built-in";
    // .nam captures and Vantor's own JSON models; the loader tells them apart
    // by their content, so a JSON file that is no model is refused with its
    // reason like any other bad file.
    static constexpr const char* filePattern = "*.nam;*.json";

    // By its name only (a file being dragged may not be readable yet).
    static bool hasModelExtension (const juce::String& path);
    // An existing regular file with a model extension.
    static bool isModelFile (const juce::File& file);

    // The model files in a folder, sorted by name as a person reads them
    // ("Lead 2" before "Lead 10", case aside), as full paths.
    static juce::StringArray modelFilesIn (const juce::File& folder);

    // Where an arrow (direction -1 or 1) leads from a model file, which may
    // have gone meanwhile: the next or previous model file beside it, wrapping.
    // From the built-in model (an empty path) it leads into the folder given:
    // to its first file, or its last going back. Empty when there is none.
    static juce::String step (const juce::String& fromPath, const juce::File& folderWhenBuiltIn, int direction);

    // What the selector shows of what plays: the model's name, its gear and
    // author as its file states them, and the file's path as the tooltip.
    struct Shown
    {
        juce::String name, detail, tooltip;
    };
    static Shown describe (const UserModelLoader::Status& playing);
};
} // namespace Gui
