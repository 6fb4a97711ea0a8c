#pragma once

// Small helpers for driving components headless: no display, no real mouse.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
// Defined by juce_events on every platform; modal loops are compiled out, so
// this is the only way for a test to run pending messages.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace GuiTest
{
// The texts of a menu's items below one section heading, up to the next.
inline juce::StringArray itemsUnderHeading (juce::ComboBox& menu, const juce::String& heading)
{
    juce::StringArray names;
    bool underHeading = false;
    for (juce::PopupMenu::MenuItemIterator it (*menu.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
            underHeading = item.text == heading;
        else if (underHeading && item.itemID != 0)
            names.add (item.text);
    }
    return names;
}

// Delivers every message already posted (async updates, posted clicks).
inline void runPendingMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

inline juce::MouseEvent mouseEvent (juce::Component& component, juce::ModifierKeys mods,
                                    juce::Point<float> position = { 5.0f, 5.0f })
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                             &component, now, position, now, 1, false);
}

inline juce::MouseEvent leftClick (juce::Component& component)
{
    return mouseEvent (component, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
}

inline juce::MouseEvent rightClick (juce::Component& component)
{
    return mouseEvent (component, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
}

// What the component draws, at one pixel per unit.
inline juce::Image render (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

// A strip of `frames` one-pixel frames whose red channel is the frame number,
// so a rendered pixel tells which frame was drawn.
inline juce::Image numberedStrip (int frames, int frameWidth = 1, int height = 1)
{
    juce::Image strip (juce::Image::ARGB, frames * frameWidth, height, true);
    for (int frame = 0; frame < frames; ++frame)
        for (int x = 0; x < frameWidth; ++x)
            for (int y = 0; y < height; ++y)
                strip.setPixelAt (frame * frameWidth + x, y, juce::Colour ((juce::uint8) frame, 0, 200, (juce::uint8) 255));
    return strip;
}
} // namespace GuiTest

#include <juce_audio_processors/juce_audio_processors.h>

namespace GuiTest
{
// A processor with one parameter of each kind the controls bind to, so the
// controls can be tried without the whole engine.
class ParameterHost : public juce::AudioProcessor
{
public:
    ParameterHost()
    {
        addParameter (linear = new juce::AudioParameterFloat (
                          juce::ParameterID { "linear", 1 }, "Linear", juce::NormalisableRange<float> (-12.0f, 12.0f, 0.1f),
                          3.0f, juce::AudioParameterFloatAttributes().withLabel ("dB")));
        addParameter (skewed = new juce::AudioParameterFloat (juce::ParameterID { "skewed", 1 }, "Skewed",
                                                              juce::NormalisableRange<float> (20.0f, 20000.0f, 0.0f, 0.3f),
                                                              1000.0f));
        addParameter (toggle = new juce::AudioParameterBool (juce::ParameterID { "toggle", 1 }, "Toggle", false));
        addParameter (choice = new juce::AudioParameterChoice (juce::ParameterID { "choice", 1 }, "Choice",
                                                               juce::StringArray { "A", "B", "C", "D" }, 0));
    }

    const juce::String getName() const override { return "ParameterHost"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // Sets a denormalised value as the host would.
    static void setFromHost (juce::RangedAudioParameter& parameter, float value)
    {
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
    }

    juce::AudioParameterFloat* linear = nullptr;
    juce::AudioParameterFloat* skewed = nullptr;
    juce::AudioParameterBool* toggle = nullptr;
    juce::AudioParameterChoice* choice = nullptr;
};

class BareEditor : public juce::AudioProcessorEditor
{
public:
    explicit BareEditor (juce::AudioProcessor& processor) : juce::AudioProcessorEditor (processor) {}
};

// Counts the gestures and value changes a parameter reports.
struct ParameterSpy : juce::AudioProcessorParameter::Listener
{
    explicit ParameterSpy (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ParameterSpy() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++valueChanges; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? gestureStarts : gestureEnds); }

    juce::AudioProcessorParameter& parameter;
    int valueChanges = 0, gestureStarts = 0, gestureEnds = 0;
};

struct ControlFixture : ::testing::Test
{
    ParameterHost host;
    BareEditor editor { host };
};
} // namespace GuiTest

#include "gui/FileDialogs.h"

namespace GuiTest
{
// File dialogs that wait for the test to answer them.
struct ScriptedFileDialogs : Gui::FileDialogs
{
    struct Request
    {
        bool isSave;
        juce::String title;
        juce::File initialLocation;
        juce::String pattern;
        Completion onComplete;
    };

    void chooseSaveFile (const juce::String& title, const juce::File& initialLocation, const juce::String& pattern,
                         Completion onComplete) override
    {
        requests.push_back ({ true, title, initialLocation, pattern, std::move (onComplete) });
    }

    void chooseOpenFile (const juce::String& title, const juce::File& initialLocation, const juce::String& pattern,
                         Completion onComplete) override
    {
        requests.push_back ({ false, title, initialLocation, pattern, std::move (onComplete) });
    }

    // Answers the latest request; a default File means "cancelled".
    void answer (const juce::File& file)
    {
        ASSERT_FALSE (requests.empty());
        auto request = std::move (requests.back());
        requests.pop_back();
        request.onComplete (file);
    }

    std::vector<Request> requests;
};
} // namespace GuiTest
