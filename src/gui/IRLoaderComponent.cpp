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

// juce::File insists on absolute paths; anything else (a path written on
// another platform, say) names no file here.
juce::File fileForPath (const juce::String& fullPath)
{
    return juce::File::isAbsolutePath (fullPath) ? juce::File (fullPath) : juce::File();
}

bool namesExistingFile (const juce::String& fullPath)
{
    return fullPath.isNotEmpty() && fileForPath (fullPath).existsAsFile();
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
      side (sideToUse)
{
    self = this;
    cabinet.listeners.add (this);
    // After the combo's attachment, so this listener hears a parameter change
    // before the attachment moves the menu.
    indexParameter.addListener (this);

    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&indexParameter);
    lastBuiltInIndex = choice != nullptr ? choice->getIndex() : 0;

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

    combo.addItemGroup ("Rookery IRs", ImpulseResponseProcessor::getRookeryIRDisplayNames(), 1);
    combo.addItemGroup ("Tessaly Digital IRs", ImpulseResponseProcessor::getTessalyIRDisplayNames(),
                        1 + ImpulseResponseProcessor::getRookeryIRDisplayNames().size());
    combo.addItemGroup ("External IRs", ImpulseResponseProcessor::getExternalIRDisplayNames(),
                        1 + ImpulseResponseProcessor::numBuiltInIRs);

    addAndMakeVisible (onSwitch);
    addAndMakeVisible (menu);
    addAndMakeVisible (polaritySwitch);
    addAndMakeVisible (level);
    addAndMakeVisible (previousButton);
    addAndMakeVisible (nextButton);

    const auto storedPath = getStoredExternalPath();

    if (namesExistingFile (storedPath))
        setExternalIR (storedPath);
    else if (lastBuiltInIndex < numBuiltInEntries())
        setExternalIR ({});
}

IRLoaderComponent::~IRLoaderComponent()
{
    indexParameter.removeListener (this);
    cabinet.listeners.remove (this);
    previousButton.removeListener (this);
    nextButton.removeListener (this);
    menu.getCombo().removeListener (this);

    setLookAndFeel (nullptr);
}

int IRLoaderComponent::numBuiltInEntries() const
{
    return ImpulseResponseProcessor::numBuiltInIRs;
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
    return namesExistingFile (getStoredExternalPath());
}

juce::String IRLoaderComponent::displayNameForPath (const juce::String& fullPath)
{
    if (juce::File::isAbsolutePath (fullPath))
        return juce::File (fullPath).getFileName();

    // A path from another platform: its last element, whichever separator it uses.
    return fullPath.fromLastOccurrenceOf ("\\", false, false).fromLastOccurrenceOf ("/", false, false);
}

void IRLoaderComponent::setExternalIR (const juce::String& fullPath)
{
    auto& combo = menu.getCombo();

    if (fullPath.isEmpty())
    {
        currentExternalPath = {};
        combo.setPlaceholderText (placeholderText, false);
        selectItemAsync (lastBuiltInIndex);
        return;
    }

    currentExternalPath = fullPath;
    // Without notification: the index parameter keeps its value.
    combo.setPlaceholderText (displayNameForPath (fullPath), true);

    siblingFiles.clearQuick();
    const auto file = fileForPath (fullPath);

    if (file != juce::File())
    {
        for (const auto& sibling : file.getParentDirectory().findChildFiles (
                 juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*.wav"))
            siblingFiles.add (sibling.getFullPathName());

        // Stepping must not depend on the order the file system lists its entries.
        siblingFiles.sortNatural();

        if (file.existsAsFile() && ! siblingFiles.contains (fullPath))
            siblingFiles.add (fullPath);
    }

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

    if (index < 0)
        return;

    // Told apart by position, not by text: the placeholder may be showing a file name.
    if (index < numBuiltInEntries())
    {
        siblingFiles.clear();
        currentExternalPath = {};
        lastBuiltInIndex = index;
        combo.setPlaceholderText (placeholderText, false);

        // The built-in choice plays at once, not only at the next reload.
        if (hasUsableExternalFile())
            setStoredExternalPath ({});

        return;
    }

    if (setFromOutside)
    {
        // Automation, a preset or a restored session never opens a dialog;
        // a file already in use stays shown.
        if (hasUsableExternalFile())
            setExternalIR (getStoredExternalPath());

        return;
    }

    chooseExternalFile();
}

void IRLoaderComponent::chooseExternalFile()
{
    auto safeThis = self;

    fileDialogs.chooseOpenFile (dialogTitle, juce::File::getSpecialLocation (juce::File::userHomeDirectory), "*.wav",
                                [safeThis] (const juce::File& chosen)
                                {
                                    auto* panel = safeThis.getComponent();

                                    if (panel == nullptr)
                                        return;

                                    if (chosen != juce::File())
                                        panel->setExternalIR (chosen.getFullPathName());
                                    else if (panel->hasUsableExternalFile())
                                        panel->setExternalIR (panel->getStoredExternalPath()); // keep playing it
                                    else
                                        panel->setExternalIR ({});
                                });
}

void IRLoaderComponent::buttonClicked (juce::Button* button)
{
    const auto direction = button == &previousButton ? -1 : button == &nextButton ? 1 : 0;

    if (direction == 0)
        return;

    if (siblingFiles.contains (currentExternalPath) && currentExternalPath.isNotEmpty())
        stepSibling (direction);
    else
        stepBuiltIn (direction);
}

void IRLoaderComponent::stepBuiltIn (int direction)
{
    const auto current = menu.getCombo().getSelectedItemIndex();
    const auto numItems = menu.getCombo().getNumItems();
    const auto lastBuiltIn = numBuiltInEntries() - 1;

    if (direction < 0)
        selectItemAsync (current > 0 ? current - 1 : lastBuiltIn);
    else
        selectItemAsync (current < 0 || current == lastBuiltIn || current + 1 >= numItems ? 0 : current + 1);
}

void IRLoaderComponent::stepSibling (int direction)
{
    const auto count = siblingFiles.size();
    const auto position = siblingFiles.indexOf (currentExternalPath);
    const auto next = (position + direction + count) % count;
    setExternalIR (siblingFiles[next]);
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
    auto show = [path] (IRLoaderComponent& panel)
    {
        // A file that has gone is not shown; the menu keeps the built-in choice.
        if (namesExistingFile (path))
            panel.setExternalIR (path);
    };

    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        show (*this);
        return;
    }

    // A host may restore its session on another thread; the menu and the file
    // listing belong to the message thread.
    auto safeThis = self;
    juce::MessageManager::callAsync ([safeThis, show]
                                     {
                                         if (auto* panel = safeThis.getComponent())
                                             show (*panel);
                                     });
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
}
} // namespace Gui
