#include "FileDialogs.h"

namespace Gui
{
void NativeFileDialogs::chooseSaveFile (const juce::String& title, const juce::File& initialLocation,
                                        const juce::String& pattern, Completion onComplete)
{
    launch (saveChooser, title, initialLocation, pattern,
            juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
            std::move (onComplete));
}

void NativeFileDialogs::chooseOpenFile (const juce::String& title, const juce::File& initialLocation,
                                        const juce::String& pattern, Completion onComplete)
{
    launch (openChooser, title, initialLocation, pattern,
            juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
            std::move (onComplete));
}

void NativeFileDialogs::launch (std::unique_ptr<juce::FileChooser>& slot, const juce::String& title,
                                const juce::File& initialLocation, const juce::String& pattern, int flags,
                                Completion onComplete)
{
    slot = std::make_unique<juce::FileChooser> (title, initialLocation, pattern, true);
    slot->launchAsync (flags, [callback = std::move (onComplete)] (const juce::FileChooser& chooser) {
        if (callback)
            callback (chooser.getResult());
    });
}
} // namespace Gui
