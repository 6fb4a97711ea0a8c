#include "Renderer.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#if defined(_WIN32)
 #include <io.h>
#else
 #include <unistd.h>
#endif
#include <juce_events/juce_events.h>

// A signal handler can reach nothing but static storage: the one place the
// renderer learns it was asked to stop. Lock-free, so storing is safe there.
static std::atomic<int> stopSignal { 0 };
static_assert (std::atomic<int>::is_always_lock_free);

extern "C" void requestStop (int signal)
{
    stopSignal.store (signal);
}

// Ctrl-C, kill and a closed terminal stop the workers, which remove their
// temporary files. The handler is reset on its first call, so a second
// signal ends the program at once.
static void stopOnSignals()
{
#if defined(_WIN32)
    std::signal (SIGINT, requestStop);
    std::signal (SIGTERM, requestStop);
#else
    struct sigaction action {};
    action.sa_handler = requestStop;
    action.sa_flags = SA_RESETHAND;
    sigemptyset (&action.sa_mask);
    for (const auto signal : { SIGINT, SIGTERM, SIGHUP })
        sigaction (signal, &action, nullptr);
#endif
}

static bool isStandardErrorATerminal()
{
#if defined(_WIN32)
    return _isatty (_fileno (stderr)) != 0;
#else
    return isatty (fileno (stderr)) == 1;
#endif
}

int main (int argc, char* argv[])
{
    // Parameter state relies on the message manager's timers.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    stopOnSignals();
    return Vantor::Cli::runRenderer (arguments, std::cout, std::cerr, isStandardErrorATerminal(), &stopSignal);
}
