#include "IRLoaderComponent.h"
#include "BinaryData.h"
#include "FileDialogs.h"
#include "Filmstrip.h"
#include "Layout.h"

namespace Gui
{
namespace
{
const IRParameters& checked (const IRParameters& parameters) noexcept
{
    jassert (parameters.leftImpulseResponseIndex != nullptr && parameters.rightImpulseResponseIndex != nullptr);
    return parameters;
}

int choiceOf (juce::RangedAudioParameter& parameter)
{
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter);
    return choice != nullptr ? choice->getIndex() : 0;
}
} // namespace

IRLoaderComponent::IRLoaderComponent (ImpulseResponseProcessor& cabinetToUse, juce::AudioProcessorEditor& editor,
                                      const IRParameters& parameters, Side sideToUse, FileDialogs& dialogs)
    : polarityStrip (loadEmbeddedImage (BinaryData::polarityswitchspritesheet_png,
                                             BinaryData::polarityswitchspritesheet_pngSize)),
      onOffStrip (loadEmbeddedImage (BinaryData::irloaderswitchspritesheet_png,
                                          BinaryData::irloaderswitchspritesheet_pngSize)),
      cabinet (cabinetToUse),
      fileDialogs (dialogs),
      indexParameter (sideToUse == leftSide ? *checked (parameters).leftImpulseResponseIndex
                                            : *checked (parameters).rightImpulseResponseIndex),
      onSwitch (sideToUse == leftSide ? *parameters.leftImpulseResponseEnabled : *parameters.rightImpulseResponseEnabled,
                {}),
      polaritySwitch (sideToUse == leftSide ? *parameters.leftIrPolarityFlipped : *parameters.rightIrPolarityFlipped,
                      {}),
      menu (editor, indexParameter, sideToUse == leftSide ? "Left IR Loader" : "Right IR Loader"),
      level (editor,
             sideToUse == leftSide ? *parameters.leftImpulseResponseLevel : *parameters.rightImpulseResponseLevel,
             false),
      side (sideToUse),
      selection (choiceOf (indexParameter))
{
    self = this;
    cabinet.addListener (this);
    // After the combo's attachment, so this listener hears a parameter change
    // before the attachment moves the menu.
    indexParameter.addListener (this);

    onSwitch.setFilmstripImage (onOffStrip);
    polaritySwitch.setFilmstripImage (polarityStrip);

    setLookAndFeel (&lookAndFeel);
    title.setText (side == leftSide ? "LEFT CABINET" : "RIGHT CABINET", juce::dontSendNotification);
    polarityCaption.setText ("INVERT", juce::dontSendNotification);
    onCaption.setText ("ON", juce::dontSendNotification);

    for (auto* label : { &title, &polarityCaption, &onCaption })
    {
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, juce::Colour (Palette::dimPrint));
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*label);
    }
    title.setJustificationType (juce::Justification::centredLeft);
    previousButton.setTooltip ("Previous impulse response");
    nextButton.setTooltip ("Next impulse response");

    auto& combo = menu.getCombo();
    combo.addListener (this);
    previousButton.addListener (this);
    nextButton.addListener (this);

    // Item ids are catalogue indices plus one.
    for (const auto group : IRCatalogue::allGroups)
    {
        const auto range = IRCatalogue::getGroup (group);
        combo.addItemGroup (range.heading, IRCatalogue::getDisplayNames (group), 1 + range.first);
    }

    addAndMakeVisible (onSwitch);
    addAndMakeVisible (menu);
    addAndMakeVisible (polaritySwitch);
    addAndMakeVisible (level);
    addAndMakeVisible (previousButton);
    addAndMakeVisible (nextButton);
    addChildComponent (message);

    const auto storedPath = getStoredExternalPath();

    if (IRSelection::namesExistingFile (storedPath))
        setExternalIR (storedPath);
    else if (IRCatalogue::isBuiltIn (selection.getLastBuiltInChoice()))
        setExternalIR ({});

    // A session opened before the editor may have named a file that could not be used.
    showWhatPlays();
}

IRLoaderComponent::~IRLoaderComponent()
{
    indexParameter.removeListener (this);
    cabinet.removeListener (this);
    previousButton.removeListener (this);
    nextButton.removeListener (this);
    menu.getCombo().removeListener (this);

    setLookAndFeel (nullptr);
}

juce::String IRLoaderComponent::getStoredExternalPath() const
{
    return side == leftSide ? cabinet.getLeftExternalIR() : cabinet.getRightExternalIR();
}

void IRLoaderComponent::setStoredExternalPath (const juce::String& path)
{
    if (side == leftSide)
        cabinet.setLeftExternalIR (path);
    else
        cabinet.setRightExternalIR (path);
}

bool IRLoaderComponent::hasUsableExternalFile() const
{
    return IRSelection::namesExistingFile (getStoredExternalPath());
}

void IRLoaderComponent::showExternalEntryText (bool select)
{
    // Without notification: the index parameter keeps its value.
    menu.getCombo().setPlaceholderText (selection.getExternalEntryText(), select);
}

void IRLoaderComponent::setExternalIR (const juce::String& fullPath)
{
    selection.showExternalFile (fullPath);

    if (fullPath.isEmpty())
    {
        showExternalEntryText (false);
        selectItemAsync (selection.getLastBuiltInChoice());
        return;
    }

    showExternalEntryText (true);
    setStoredExternalPath (fullPath);
}

void IRLoaderComponent::selectItemAsync (int itemIndex)
{
    menu.getCombo().setSelectedItemIndex (itemIndex, juce::sendNotificationAsync);
}

void IRLoaderComponent::comboBoxChanged (juce::ComboBox* comboBox)
{
    auto& combo = menu.getCombo();

    if (comboBox != &combo)
        return;

    const auto index = combo.getSelectedItemIndex();
    const auto setFromOutside = indexSetFromOutside.exchange (-1) == index;

    switch (selection.menuChanged (index, setFromOutside))
    {
        case IRSelection::MenuAction::nothing:
            break;

        case IRSelection::MenuAction::playBuiltIn:
            showExternalEntryText (false);
            // The built-in choice plays at once, not only at the next reload.
            if (hasUsableExternalFile())
                setStoredExternalPath ({});
            break;

        case IRSelection::MenuAction::showStoredFile:
            // A file already in use stays shown.
            if (hasUsableExternalFile())
                setExternalIR (getStoredExternalPath());
            break;

        case IRSelection::MenuAction::askForFile:
            chooseExternalFile();
            break;
    }
}

void IRLoaderComponent::chooseExternalFile()
{
    auto safeThis = self;

    fileDialogs.chooseOpenFile (dialogTitle, juce::File::getSpecialLocation (juce::File::userHomeDirectory), "*.wav",
                                [safeThis] (const juce::File& chosen)
                                {
                                    if (auto* panel = safeThis.getComponent())
                                        panel->setExternalIR (IRSelection::fileAfterChooser (
                                            chosen != juce::File() ? chosen.getFullPathName() : juce::String(),
                                            panel->getStoredExternalPath()));
                                });
}

void IRLoaderComponent::buttonClicked (juce::Button* button)
{
    if (button == &previousButton)
        step (-1);
    else if (button == &nextButton)
        step (1);
}

void IRLoaderComponent::step (int direction)
{
    const auto next = selection.step (direction, menu.getCombo().getSelectedItemIndex());

    if (next.file.isNotEmpty())
        setExternalIR (next.file);
    else
        selectItemAsync (next.choice);
}

void IRLoaderComponent::leftExternalIRChanged (ImpulseResponseProcessor&, juce::String path)
{
    if (side == leftSide)
        showExternalIRFromSession (path);
}

void IRLoaderComponent::rightExternalIRChanged (ImpulseResponseProcessor&, juce::String path)
{
    if (side == rightSide)
        showExternalIRFromSession (path);
}

void IRLoaderComponent::showExternalIRFromSession (const juce::String& path)
{
    // The cabinet calls its listeners on the message thread only.
    JUCE_ASSERT_MESSAGE_THREAD

    // A file that has gone is not shown; the menu keeps the built-in choice.
    if (IRSelection::namesExistingFile (path))
        setExternalIR (path);
}

void IRLoaderComponent::impulseResponseStatusChanged (ImpulseResponseProcessor&, bool leftSideChanged)
{
    if (leftSideChanged == (side == leftSide))
        showWhatPlays();
}

void IRLoaderComponent::showWhatPlays()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto status = cabinet.getStatus (side == leftSide);
    const auto shown = selection.showPlaying ({ status.externalPath, status.builtInChoice, status.problem, status.problemCount,
                                                status.newerPathWaiting },
                                              menu.getCombo().getSelectedItemIndex());

    if (shown.showFile)
        showExternalEntryText (true);
    else if (IRCatalogue::isBuiltIn (status.builtInChoice) && ! status.newerPathWaiting)
        showExternalEntryText (false);

    if (shown.selectChoice >= 0)
        selectItemAsync (shown.selectChoice);

    if (shown.message.isNotEmpty())
        message.show (shown.message);
}

void IRLoaderComponent::parameterValueChanged (int, float newValue)
{
    // Any thread. The player's own menu choice reaches the parameter inside a
    // gesture; everything else (automation, presets, sessions) does not.
    if (ownGestureInProgress.load())
        return;

    indexSetFromOutside.store (juce::roundToInt (indexParameter.convertFrom0to1 (newValue)));
}

void IRLoaderComponent::parameterGestureChanged (int, bool gestureIsStarting)
{
    ownGestureInProgress.store (gestureIsStarting);
}

void IRLoaderComponent::paint (juce::Graphics& g)
{
    drawPlate (g, getLocalBounds().toFloat(), (float) getHeight() * 0.04f);
}

void IRLoaderComponent::resized()
{
    const auto scaleX = (float) getWidth() / designWidth;
    const auto scaleY = (float) getHeight() / designHeight;
    auto place = [scaleX, scaleY] (juce::Component& component, DesignRect area)
    { component.setBounds (area.scaledBy (scaleX, scaleY)); };

    // The menu gets the whole width, so long file names stay readable.
    place (title, { 12.0f, 8.0f, 248.0f, 18.0f });
    place (menu, { 10.0f, 30.0f, 252.0f, 30.0f });
    place (previousButton, { 10.0f, 68.0f, 40.0f, 26.0f });
    place (nextButton, { 56.0f, 68.0f, 40.0f, 26.0f });
    place (level, { 10.0f, 100.0f, 100.0f, 116.0f });
    level.getSlider().setTextBoxStyle (juce::Slider::TextBoxBelow, true, juce::roundToInt (96.0f * scaleX),
                                       juce::roundToInt (20.0f * scaleY));
    place (polaritySwitch, { 132.0f, 120.0f, 50.0f, 50.0f });
    place (polarityCaption, { 122.0f, 174.0f, 70.0f, 16.0f });
    place (onSwitch, { 204.0f, 120.0f, 50.0f, 50.0f });
    place (onCaption, { 194.0f, 174.0f, 70.0f, 16.0f });
    // Over the switches and the foot of the knob while it shows.
    place (message, { 8.0f, 178.0f, 256.0f, 40.0f });
}
} // namespace Gui
