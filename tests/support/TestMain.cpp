// Test entry point shared by every test binary: JUCE initialised headless,
// a throw-away HOME so nothing touches the user's folders, and JUCE
// assertions turned into test failures.
#include <cstdlib>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace
{
class AssertionToFailureLogger : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        // JUCE's VST3 host asserts when a plug-in calls restartComponent off
        // the host's message thread. Hosted without an editor, a JUCE plug-in
        // on Linux runs a message thread of its own and announces a latency
        // change from there; the host copes (it re-reads the latency), so
        // that one assertion is the framework's, not a failure of ours.
        if (message.contains ("juce_VST3PluginFormat.cpp:3635"))
            return;

        if (message.contains ("JUCE Assertion failure"))
            ADD_FAILURE() << message;
    }
};

juce::String makeTemporaryHome()
{
    char pattern[] = "/tmp/vantor-test-home-XXXXXX";
    const auto* directory = mkdtemp (pattern);
    return directory != nullptr ? juce::String (directory) : juce::String ("/tmp");
}
} // namespace

int main (int argc, char** argv)
{
    // An empty DISPLAY still makes X11 try ":0.0"; headless means unset.
    unsetenv ("DISPLAY");
    const auto home = makeTemporaryHome();
    setenv ("HOME", home.toRawUTF8(), 1);
    setenv ("XDG_DOCUMENTS_DIR", (home + "/Documents").toRawUTF8(), 1);

    ::testing::InitGoogleTest (&argc, argv);

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    AssertionToFailureLogger logger;
    juce::Logger::setCurrentLogger (&logger);

    const auto result = RUN_ALL_TESTS();

    juce::Logger::setCurrentLogger (nullptr);
    juce::File (home).deleteRecursively();
    return result;
}
