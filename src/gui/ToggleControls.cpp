#include "ToggleControls.h"

namespace Gui
{
namespace
{
constexpr int maximumNameLength = 1024;
constexpr int switchFrames = 2;

bool isSwitchedOn (float value) noexcept
{
    return value >= 0.5f;
}
} // namespace

//==============================================================================
AttachedFilmstripOnOffButton::AttachedFilmstripOnOffButton (juce::RangedAudioParameter& parameter,
                                                            std::function<void (bool)> callback)
    : juce::ToggleButton (parameter.getName (maximumNameLength)),
      parameter (parameter),
      onToggle (std::move (callback)),
      attachment (parameter, *this)
{
    // Installed after the attachment's first update, so building the switch
    // never calls the owner back; every later change (click, host, preset) does.
    onClick = [this]
    {
        if (onToggle)
            onToggle (getToggleState());
    };
}

void AttachedFilmstripOnOffButton::mouseDown (const juce::MouseEvent& event)
{
    if (! event.mods.isPopupMenu())
        juce::ToggleButton::mouseDown (event);
}

void AttachedFilmstripOnOffButton::mouseUp (const juce::MouseEvent& event)
{
    if (event.mods.isPopupMenu())
        MidiLearnMenu::showForParameter (*this, learnOutline, parameter);
    else
        juce::ToggleButton::mouseUp (event);
}

void AttachedFilmstripOnOffButton::setFilmstripImage (juce::Image image)
{
    strip.setImage (std::move (image), switchFrames);
    repaint();
}

void AttachedFilmstripOnOffButton::setFramePart (juce::Rectangle<float> partShare)
{
    framePart = partShare;
    repaint();
}

void AttachedFilmstripOnOffButton::paintButton (juce::Graphics& g, bool, bool)
{
    if (strip.isValid())
    {
        strip.drawFramePart (g, getToggleState() ? 1 : 0, framePart, getLocalBounds());
        return;
    }

    const juce::Rectangle<float> track (4.0f, 4.0f, (float) juce::jmax (0, getWidth() - 8),
                                        (float) juce::jmax (0, getHeight() - 8));
    const auto cornerRadius = track.getHeight() * 0.5f;
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (track, cornerRadius);
    g.setColour (juce::Colours::white);
    g.drawRoundedRectangle (track, cornerRadius, 3.0f);

    const auto diameter = track.getHeight() * 0.75f;
    const auto margin = (track.getHeight() - diameter) * 0.5f;
    const auto x = getToggleState() ? 4.0f + track.getWidth() - diameter - margin : 4.0f + margin;
    g.fillEllipse (x, 4.0f + margin, diameter, diameter);
}

//==============================================================================
SimpleFilmstripToggleButton::SimpleFilmstripToggleButton (juce::RangedAudioParameter* parameterToUse,
                                                          std::function<void (bool)> selectActionToUse)
    : selectAction (std::move (selectActionToUse)), parameter (parameterToUse)
{
    // Selection is driven by mouseUp alone; neither a click nor a key may toggle it behind our back.
    setClickingTogglesState (false);
    setWantsKeyboardFocus (false);

    if (parameter != nullptr)
    {
        parameter->addListener (this);
        sectionEnabled = isSwitchedOn (parameter->getValue());
        pendingSectionEnabled = sectionEnabled;
    }
}

SimpleFilmstripToggleButton::~SimpleFilmstripToggleButton()
{
    if (parameter != nullptr)
        parameter->removeListener (this);

    cancelPendingUpdate();
}

void SimpleFilmstripToggleButton::setFilmstripImage (juce::Image image)
{
    strip.setImage (std::move (image), switchFrames);
    repaint();
}

void SimpleFilmstripToggleButton::mouseDown (const juce::MouseEvent&)
{
}

void SimpleFilmstripToggleButton::mouseUp (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
    {
        if (parameter != nullptr)
        {
            // One complete gesture, so the host and the undo history see one edit.
            sectionEnabled = ! sectionEnabled;
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (sectionEnabled ? 1.0f : 0.0f);
            parameter->endChangeGesture();
        }

        repaint();
        return;
    }

    // Like any button, releasing outside it cancels the click.
    if (event.mods.isLeftButtonDown() && selectAction != nullptr && ! getToggleState()
        && getLocalBounds().contains (event.getPosition()))
    {
        setToggleState (true, juce::sendNotification);
        selectAction (true);
    }
}

void SimpleFilmstripToggleButton::paintButton (juce::Graphics& g, bool, bool)
{
    if (! strip.isValid())
        return;

    g.setOpacity (sectionEnabled ? 1.0f : dimmedOpacity);
    strip.drawFrame (g, getToggleState() ? 1 : 0, getLocalBounds());

    if (getToggleState())
    {
        g.setColour (juce::Colours::white);
        g.drawRoundedRectangle (getLocalBounds().toFloat(), 6.0f, 3.0f);
    }
}

void SimpleFilmstripToggleButton::parameterValueChanged (int, float newValue)
{
    // Any thread: only hand the value over; the message thread repaints.
    pendingSectionEnabled = isSwitchedOn (newValue);
    triggerAsyncUpdate();
}

void SimpleFilmstripToggleButton::handleAsyncUpdate()
{
    sectionEnabled = pendingSectionEnabled;
    repaint();
}

//==============================================================================
FilmstripToggleButton::FilmstripToggleButton (juce::RangedAudioParameter& parameterToUse,
                                              std::function<void (bool)> onChangeToUse)
    : juce::ToggleButton (parameterToUse.getName (maximumNameLength)),
      parameter (parameterToUse),
      onChange (std::move (onChangeToUse)),
      attachment (parameterToUse, [this] (float value) {
          if (onChange)
              onChange (isSwitchedOn (value));
      })
{
    // The toggle state only mirrors "held down"; a click must not latch it.
    setClickingTogglesState (false);
    setWantsKeyboardFocus (false);
    attachment.sendInitialUpdate();
}

void FilmstripToggleButton::setFilmstripImage (juce::Image image)
{
    strip.setImage (std::move (image), switchFrames);
    repaint();
}

void FilmstripToggleButton::buttonStateChanged()
{
    // setToggleState below calls back here with the state unchanged.
    const auto state = getState();

    if (state == handledState)
        return;

    handledState = state;

    if (state != juce::Button::buttonDown)
    {
        setToggleState (false, juce::dontSendNotification);
        return;
    }

    setToggleState (true, juce::dontSendNotification);

    if (releasing)
        return;

    // Toggle from the parameter itself, not from a copy: after a preset or the
    // host has switched the pedal, the next press must still switch it.
    attachment.setValueAsCompleteGesture (isSwitchedOn (parameter.getValue()) ? 0.0f : 1.0f);
}

void FilmstripToggleButton::mouseDown (const juce::MouseEvent& event)
{
    if (! event.mods.isPopupMenu())
        juce::ToggleButton::mouseDown (event);
}

void FilmstripToggleButton::mouseUp (const juce::MouseEvent& event)
{
    if (event.mods.isPopupMenu())
    {
        MidiLearnMenu::showForParameter (*this, learnOutline, parameter);
        return;
    }
    // A click shorter than one repaint (a tap, a synthetic click) makes the
    // framework flash the pressed state after the release, so the press is
    // seen; that flash shows the pressed frame but is not a second press.
    releasing = true;
    juce::ToggleButton::mouseUp (event);
    releasing = false;
}

void FilmstripToggleButton::paintButton (juce::Graphics& g, bool, bool)
{
    strip.drawFrame (g, getToggleState() ? 1 : 0, getLocalBounds());
}

//==============================================================================
OnOffToggleButton::OnOffToggleButton (juce::RangedAudioParameter& parameter, const juce::String& onTextToUse,
                                      const juce::String& offTextToUse)
    : onText (onTextToUse),
      offText (offTextToUse),
      button (parameter, [this] (bool on) { label.setText (on ? onText : offText, juce::sendNotification); })
{
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setText (isSwitchedOn (parameter.getValue()) ? onText : offText, juce::dontSendNotification);
    addAndMakeVisible (label);
    addAndMakeVisible (button);
}

void OnOffToggleButton::resized()
{
    const auto width = juce::jmax (0, getWidth() - 16);
    const auto height = juce::jmax (0, getHeight() - 8);
    const auto labelHeight = juce::jmin (height, (int) ((float) height * 0.4f));
    label.setBounds (8, 8, width, juce::jmax (0, labelHeight - 8));
    button.setBounds (8, labelHeight + 8, width, juce::jmax (0, height - labelHeight - 8));
}
} // namespace Gui
