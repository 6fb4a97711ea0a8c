// The standalone program: the framework's application, with our own window.
#include "StandaloneWindow.h"

#if JucePlugin_Build_Standalone

namespace
{
class StandaloneApp : public juce::JUCEApplication
{
public:
    static constexpr int focusDelayMilliseconds = 300;

    StandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
#endif
        settings.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        window = std::make_unique<StandaloneWindow> (getApplicationName(), settings.getUserSettings());
        window->setVisible (true);

        // Once the window manager has put the window up.
        juce::Timer::callAfterDelay (focusDelayMilliseconds, [safeWindow = juce::Component::SafePointer<StandaloneWindow> (window.get())] {
            if (safeWindow != nullptr)
                safeWindow->focusEditor();
        });
    }

    void shutdown() override
    {
        // The window stores the editor's view as it goes.
        window = nullptr;
        settings.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        // An open dialog (the audio settings) closes first; then ask again.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
            return;
        }
        quit();
    }

private:
    juce::ApplicationProperties settings;
    std::unique_ptr<StandaloneWindow> window;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApp();
}

#endif
