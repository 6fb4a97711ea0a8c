#include "Renderer.h"

#include <iostream>
#include <juce_events/juce_events.h>

int main (int argc, char* argv[])
{
    // Parameter state relies on the message manager's timers.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    return Vantor::Cli::runRenderer (arguments, std::cout, std::cerr);
}
