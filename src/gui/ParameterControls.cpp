#include "ParameterControls.h"
#include "ValueText.h"

namespace Gui
{
namespace
{
constexpr int maximumNameLength = 1024;
} // namespace

//==============================================================================
ComponentWithParamMenu::ComponentWithParamMenu (juce::AudioProcessorEditor& editorToUse,
                                                juce::RangedAudioParameter& parameterToUse,
                                                const juce::String& componentID)
    : editor (editorToUse), parameter (parameterToUse)
{
    setComponentID (componentID);
}

void ComponentWithParamMenu::showsPlayersValues (PlayerSlider& slider)
{
    slider.setReadout (Readout::of (parameter));
    slider.setPopupDisplayEnabled (true, true, &editor, bubbleHoverMilliseconds);
}

void ComponentWithParamMenu::mouseUp (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown())
        return;

    MidiLearnMenu::showForParameter (*this, learnOutline, parameter, &editor);
}

//==============================================================================
FilmStripKnob::FilmStripKnob (juce::Image image, juce::Slider::SliderStyle style, int inset)
    : horizontalInset (inset)
{
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setSliderStyle (style);
    setFilmstripImage (std::move (image), false);
    setRange (0.0, 1.0, 0.001);
}

void FilmStripKnob::setFilmstripImage (juce::Image image, bool shouldRepaint)
{
    strip.setImage (std::move (image), numFrames);

    if (shouldRepaint)
        repaint();
}

int FilmStripKnob::getFrameIndex() const
{
    const auto minimum = getMinimum();
    const auto span = getMaximum() - minimum;

    if (span <= 0.0)
        return 0;

    return (int) ((getValue() - minimum) / span * (numFrames - 1));
}

juce::Rectangle<int> FilmStripKnob::getFrameArea() const
{
    const auto textBoxHeight = getTextBoxPosition() == juce::Slider::NoTextBox ? 0 : getTextBoxHeight();
    const auto x = horizontalInset >= 1 ? horizontalInset / 2 : 0;
    const auto width = horizontalInset >= 1 ? getWidth() - horizontalInset : getWidth();
    return { x, textBoxHeight, width, getHeight() - textBoxHeight };
}

bool FilmStripKnob::hitTest (int x, int y)
{
    if (! isRotary())
        return juce::Slider::hitTest (x, y);

    const auto face = getFrameArea().toFloat();
    const auto radius = juce::jmin (face.getWidth(), face.getHeight()) * 0.5f;
    return face.getCentre().getDistanceFrom ({ (float) x, (float) y }) <= radius;
}

void FilmStripKnob::paint (juce::Graphics& g)
{
    strip.drawFrame (g, getFrameIndex(), getFrameArea());
}

//==============================================================================
AttachedFilmStripSlider::AttachedFilmStripSlider (juce::AudioProcessorEditor& editorToUse,
                                                  juce::RangedAudioParameter& parameterToUse, juce::Image image)
    : ComponentWithParamMenu (editorToUse, parameterToUse, {}),
      knob (std::move (image), juce::Slider::RotaryHorizontalVerticalDrag, 0),
      attachment (parameterToUse, knob)
{
    // Nothing beside the knob says which it is, so its bubble does.
    knob.setNamesItself (true);
    knob.addMouseListener (this, true);
    showsPlayersValues (knob);
    addAndMakeVisible (knob);
}

AttachedFilmStripSlider::~AttachedFilmStripSlider()
{
    knob.removeMouseListener (this);
}

void AttachedFilmStripSlider::resized()
{
    knob.setBounds (getLocalBounds());
}

//==============================================================================
AttachedVerticalSlider::AttachedVerticalSlider (juce::AudioProcessorEditor& editorToUse,
                                                juce::RangedAudioParameter& parameterToUse, juce::Image image)
    : ComponentWithParamMenu (editorToUse, parameterToUse, {}),
      knob (std::move (image), juce::Slider::LinearVertical, frameInset),
      label ({}, parameterToUse.getName (maximumNameLength)),
      attachment (parameterToUse, knob)
{
    knob.setLookAndFeel (&lookAndFeel);
    knob.setSliderStyle (juce::Slider::LinearVertical);
    knob.setTextBoxStyle (juce::Slider::TextBoxAbove, true, 120, 25);
    knob.addMouseListener (this, true);
    // Drags move the fader from where it is; a click must not make it jump.
    knob.setSliderSnapsToMousePosition (false);
    addAndMakeVisible (knob);
    addAndMakeVisible (label);
    label.attachToComponent (&knob, false);
    label.setJustificationType (juce::Justification::centredBottom);
    showsPlayersValues (knob);
}

AttachedVerticalSlider::~AttachedVerticalSlider()
{
    knob.removeMouseListener (this);
    knob.setLookAndFeel (nullptr);
}

void AttachedVerticalSlider::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto boxHeight = juce::jmax (1, juce::roundToInt ((float) h * valueBoxShare));

    // One font for value and name: the largest the box allows in which the
    // widest value the fader can show still fits its width.
    auto font = juce::Font ((float) boxHeight * fontShareOfBox);
    const auto room = (float) (w - 2 * FaderLookAndFeel::valueBorder);
    auto widest = 0.0f;
    for (const auto value : { knob.getMinimum(), knob.getMaximum(), (knob.getMinimum() + knob.getMaximum()) * 0.5 })
        widest = juce::jmax (widest, font.getStringWidthFloat (knob.getTextFromValue (value)));
    widest = juce::jmax (widest, font.getStringWidthFloat (label.getText()));
    if (widest > room && widest > 0.0f)
        font.setHeight (font.getHeight() * room / widest * 0.98f);

    lookAndFeel.setValueFont (font);
    // Before the knob moves: a font change moves an attached label.
    label.setFont (font);
    knob.setTextBoxStyle (juce::Slider::TextBoxAbove, true, w, boxHeight);

    if (! label.isVisible())
    {
        knob.setBounds (getLocalBounds());
        return;
    }

    const auto knobHeight = juce::jmin (h, (int) ((float) h * (1.0f - nameShare)));
    knob.setBounds (0, 0, w, knobHeight);
    // After the knob: the attachment has just moved the label above it.
    label.setBounds (0, knobHeight, w, h - knobHeight);
    label.setBorderSize ({ 1, FaderLookAndFeel::valueBorder, 1, FaderLookAndFeel::valueBorder });
    label.setMinimumHorizontalScale (1.0f);
}

//==============================================================================
AttachedSlider::AttachedSlider (juce::AudioProcessorEditor& editorToUse, juce::RangedAudioParameter& parameterToUse,
                                bool showLabel)
    : ComponentWithParamMenu (editorToUse, parameterToUse, {}),
      label ({}, parameterToUse.getName (maximumNameLength)),
      attachment (parameterToUse, slider)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, true, 75, 25);
    slider.addMouseListener (this, true);
    addAndMakeVisible (slider);

    if (showLabel)
    {
        addAndMakeVisible (label);
        label.attachToComponent (&slider, false);
        label.setJustificationType (juce::Justification::centred);
    }

    showsPlayersValues (slider);
}

AttachedSlider::~AttachedSlider()
{
    slider.removeMouseListener (this);
}

void AttachedSlider::resized()
{
    if (label.isVisible())
        slider.setBounds (0, 40, juce::jmax (0, getWidth()), juce::jmax (0, getHeight() - 80));
    else
        slider.setBounds (getLocalBounds());
}

//==============================================================================
void AttachedCombo::ComboWithItems::addItemGroup (const juce::String& heading, const juce::StringArray& texts,
                                                  int firstId)
{
    if (getNumItems() > 0)
        addSeparator();

    if (heading.isNotEmpty())
        addSectionHeading (heading);

    auto itemId = firstId;

    for (const auto& text : texts)
    {
        if (text.isEmpty())
            continue;

        addItem (text, itemId);

        if (text.contains ("<"))
            placeholderItemId = itemId;

        itemTexts.add (text);
        ++itemId;
    }

    // The placeholder stands for a file loaded elsewhere; it can be shown but not chosen.
    if (placeholderItemId > 0)
        setItemEnabled (placeholderItemId, false);
}

void AttachedCombo::ComboWithItems::setPlaceholderText (const juce::String& text, bool select)
{
    if (placeholderItemId < 0)
    {
        for (int i = 0; i < itemTexts.size(); ++i)
        {
            if (itemTexts[i].contains ("<"))
            {
                placeholderItemId = i + 1;
                break;
            }
        }
    }

    if (placeholderItemId < 0)
        return;

    changeItemText (placeholderItemId, text);

    if (select)
        setSelectedId (placeholderItemId, juce::dontSendNotification);
}

AttachedCombo::AttachedCombo (juce::AudioProcessorEditor& editorToUse, juce::RangedAudioParameter& parameterToUse,
                              const juce::String& componentID)
    : ComponentWithParamMenu (editorToUse, parameterToUse, componentID),
      attachment (parameterToUse, combo)
{
    combo.addMouseListener (this, true);
    addAndMakeVisible (combo);
}

AttachedCombo::~AttachedCombo()
{
    combo.removeMouseListener (this);
}

void AttachedCombo::resized()
{
    combo.setBounds (getLocalBounds());
}
} // namespace Gui
