#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "Filmstrip.h"
#include "LookAndFeel.h"
#include "MidiLearnMenu.h"
#include "PlayerSlider.h"

namespace Gui
{
// Base of the knob, slider and combo wrappers: a right click anywhere on the
// control opens its menu (MidiLearnMenu: MIDI learn, then the host's own
// items for the parameter, where the host offers any).
class ComponentWithParamMenu : public juce::Component
{
public:
    ComponentWithParamMenu (juce::AudioProcessorEditor& editor, juce::RangedAudioParameter& parameter,
                            const juce::String& componentID);

    void mouseUp (const juce::MouseEvent& event) override;
    void paintOverChildren (juce::Graphics& g) override { learnOutline.paint (g); }

    juce::RangedAudioParameter& getParameter() const noexcept { return parameter; }
    bool isShowingMidiLearn() const noexcept { return learnOutline.isShown(); }

    // How long the value bubble stays after the mouse stops over a control.
    static constexpr int bubbleHoverMilliseconds = 1500;

protected:
    // The slider writes its value as a player reads it (see ValueText.h), and
    // shows it in a bubble while hovered or dragged. The bubble lives in the
    // editor, so it works the same in every host.
    void showsPlayersValues (PlayerSlider& slider);

    juce::AudioProcessorEditor& editor;
    juce::RangedAudioParameter& parameter;

private:
    MidiLearnOutline learnOutline { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComponentWithParamMenu)
};

// A slider drawn as one frame of a 120-frame strip; the frame follows the
// value linearly over the range, whatever skew the range has.
class FilmStripKnob : public PlayerSlider
{
public:
    static constexpr int numFrames = 120;

    FilmStripKnob (juce::Image image, juce::Slider::SliderStyle style, int horizontalInset);

    void setFilmstripImage (juce::Image image, bool shouldRepaint);
    int getFrameIndex() const;
    // Where the frame is drawn: below the text box and inset from the sides.
    juce::Rectangle<int> getFrameArea() const;

    void paint (juce::Graphics& g) override;
    // A rotary knob takes clicks on its round face only, so knobs set close
    // together never steal each other's clicks at their square corners.
    bool hitTest (int x, int y) override;

private:
    Filmstrip strip;
    int horizontalInset;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripKnob)
};

// A rotary filmstrip knob bound to a float parameter; no name, no text.
class AttachedFilmStripSlider : public ComponentWithParamMenu
{
public:
    AttachedFilmStripSlider (juce::AudioProcessorEditor& editor, juce::RangedAudioParameter& parameter,
                             juce::Image image);
    ~AttachedFilmStripSlider() override;

    FilmStripKnob& getKnob() noexcept { return knob; }
    // How the value reads, where the faceplate says more than the parameter
    // (a printed 0 to 10 scale, the printed name); the knob names itself.
    void setReadout (Readout readout) { knob.setReadout (std::move (readout)); }
    void resized() override;

private:
    FilmStripKnob knob;
    juce::SliderParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AttachedFilmStripSlider)
};

// A vertical filmstrip fader with its value above and its name below.
class AttachedVerticalSlider : public ComponentWithParamMenu
{
public:
    static constexpr int frameInset = 16;
    // On the 254-pixel fader of the default editor size: a 25-pixel value
    // box on top and the name in the bottom 12 %; both scale with the fader.
    static constexpr float valueBoxShare = 25.0f / 254.0f;
    static constexpr float nameShare = 0.12f;
    static constexpr float fontShareOfBox = 0.72f;

    AttachedVerticalSlider (juce::AudioProcessorEditor& editor, juce::RangedAudioParameter& parameter,
                            juce::Image image);
    ~AttachedVerticalSlider() override;

    FilmStripKnob& getKnob() noexcept { return knob; }
    juce::Label& getLabel() noexcept { return label; }
    // The font of the value and the name, sized so the widest value fits.
    const juce::Font& getTextFont() const noexcept { return lookAndFeel.getValueFont(); }
    void resized() override;

private:
    FaderLookAndFeel lookAndFeel;
    FilmStripKnob knob;
    juce::Label label;
    juce::SliderParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AttachedVerticalSlider)
};

// A stock rotary slider with its value below and optionally its name above;
// drawn by whatever look and feel the owner gives it.
class AttachedSlider : public ComponentWithParamMenu
{
public:
    AttachedSlider (juce::AudioProcessorEditor& editor, juce::RangedAudioParameter& parameter, bool showLabel);
    ~AttachedSlider() override;

    PlayerSlider& getSlider() noexcept { return slider; }
    juce::Label& getLabel() noexcept { return label; }
    void resized() override;

private:
    PlayerSlider slider;
    juce::Label label;
    juce::SliderParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AttachedSlider)
};

// A combo box bound to a choice parameter; its owner fills it after construction.
class AttachedCombo : public ComponentWithParamMenu
{
public:
    // A combo that remembers its item texts and can hold one placeholder item
    // (text containing "<") that shows a name but cannot be chosen from the menu.
    class ComboWithItems : public juce::ComboBox
    {
    public:
        void addItemGroup (const juce::String& heading, const juce::StringArray& texts, int firstId);
        void setPlaceholderText (const juce::String& text, bool select);
        // The whole current text, for names longer than the box.
        juce::String getTooltip() override { return getText(); }

        int getPlaceholderItemId() const noexcept { return placeholderItemId; }
        const juce::StringArray& getItemTexts() const noexcept { return itemTexts; }

    private:
        int placeholderItemId = -1;
        juce::StringArray itemTexts;
    };

    AttachedCombo (juce::AudioProcessorEditor& editor, juce::RangedAudioParameter& parameter,
                   const juce::String& componentID);
    ~AttachedCombo() override;

    ComboWithItems& getCombo() noexcept { return combo; }
    void resized() override;

private:
    ComboWithItems combo;
    juce::ComboBoxParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AttachedCombo)
};
} // namespace Gui
