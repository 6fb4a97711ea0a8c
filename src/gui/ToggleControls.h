#pragma once

#include <atomic>
#include <juce_audio_processors/juce_audio_processors.h>
#include "Filmstrip.h"
#include "MidiLearnMenu.h"

namespace Gui
{
// An on/off switch bound to a bool parameter: a two-frame strip, or a drawn
// pill switch when it has no image. A right click opens its MIDI learn menu
// and never switches it.
class AttachedFilmstripOnOffButton : public juce::ToggleButton
{
public:
    AttachedFilmstripOnOffButton (juce::RangedAudioParameter& parameter, std::function<void (bool)> onToggle);

    void setFilmstripImage (juce::Image image);
    // Draws only this part of each frame (shares of its width and height),
    // for a switch that shares its picture with another control.
    void setFramePart (juce::Rectangle<float> partShare);

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void paintOverChildren (juce::Graphics& g) override { learnOutline.paint (g); }
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    juce::RangedAudioParameter& parameter;
    MidiLearnOutline learnOutline { *this };
    Filmstrip strip;
    juce::Rectangle<float> framePart { 0.0f, 0.0f, 1.0f, 1.0f };
    std::function<void (bool)> onToggle;
    juce::ButtonParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AttachedFilmstripOnOffButton)
};

// A page button: a left click selects its page, a right click switches the
// page's section on or off; the image is dimmed while the section is off.
// Works without a parameter too (then it only selects).
class SimpleFilmstripToggleButton : public juce::ToggleButton,
                                    private juce::AudioProcessorParameter::Listener,
                                    private juce::AsyncUpdater
{
public:
    static constexpr float dimmedOpacity = 0.4f;

    SimpleFilmstripToggleButton (juce::RangedAudioParameter* parameter, std::function<void (bool)> selectAction);
    ~SimpleFilmstripToggleButton() override;

    void setFilmstripImage (juce::Image image);
    bool isSectionEnabled() const noexcept { return sectionEnabled; }

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleAsyncUpdate() override;

    Filmstrip strip;
    std::function<void (bool)> selectAction;
    juce::RangedAudioParameter* parameter;
    bool sectionEnabled = true;
    std::atomic<bool> pendingSectionEnabled { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleFilmstripToggleButton)
};

// A momentary footswitch: pressing it switches its bool parameter at the
// moment of the press, and it shows the pressed frame until release. A right
// click opens its MIDI learn menu and never switches it.
class FilmstripToggleButton : public juce::ToggleButton
{
public:
    FilmstripToggleButton (juce::RangedAudioParameter& parameter, std::function<void (bool)> onChange);

    void setFilmstripImage (juce::Image image);

    void buttonStateChanged() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void paintOverChildren (juce::Graphics& g) override { learnOutline.paint (g); }

private:
    MidiLearnOutline learnOutline { *this };
    Filmstrip strip;
    juce::RangedAudioParameter& parameter;
    bool releasing = false;
    std::function<void (bool)> onChange;
    juce::ParameterAttachment attachment;
    juce::Button::ButtonState handledState = juce::Button::buttonNormal;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmstripToggleButton)
};

// A drawn switch with a text above it that names the current state.
class OnOffToggleButton : public juce::Component
{
public:
    OnOffToggleButton (juce::RangedAudioParameter& parameter, const juce::String& onText, const juce::String& offText);

    juce::Label& getLabel() noexcept { return label; }
    AttachedFilmstripOnOffButton& getButton() noexcept { return button; }

    void resized() override;

private:
    juce::Label label;
    juce::String onText, offText;
    AttachedFilmstripOnOffButton button;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OnOffToggleButton)
};
} // namespace Gui
