#include "Renderer.h"

#include <cstdio>
#include <iostream>
#if defined(_WIN32)
 #include <io.h>
#else
 #include <unistd.h>
#endif
#include <juce_events/juce_events.h>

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

    return Vantor::Cli::runRenderer (arguments, std::cout, std::cerr, isStandardErrorATerminal());
}
