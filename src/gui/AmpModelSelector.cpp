#include "AmpModelSelector.h"
#include "FileDialogs.h"
#include "ModelSelection.h"
#include "stages/amp/AmpProcessor.h"

namespace Gui
{
AmpModelSelector::AmpModelSelector (AmpProcessor& ampToUse, FileDialogs& dialogs)
    : amp (ampToUse), fileDialogs (dialogs)
{
    self = this;
    setLookAndFeel (&lookAndFeel);

    nameButton.setTooltip ("Amp model: click for the built-in model, the files beside this one, or another file");
    nameButton.onClick = [this]
    {
        auto safeThis = self;
        makeMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&nameButton),
                                  [safeThis] (int itemId)
                                  {
                                      if (auto* selector = safeThis.getComponent())
                                          selector->menuItemChosen (itemId);
                                  });
    };
    previousButton.setTooltip ("Previous amp model in this folder");
    nextButton.setTooltip ("Next amp model in this folder");
    previousButton.onClick = [this] { step (-1); };
    nextButton.onClick = [this] { step (1); };

    detail.setJustificationType (juce::Justification::centred);
    detail.setColour (juce::Label::textColourId, juce::Colour (Palette::dimPrint));
    detail.setInterceptsMouseClicks (false, false);

    addAndMakeVisible (previousButton);
    addAndMakeVisible (nameButton);
    addAndMakeVisible (nextButton);
    addAndMakeVisible (detail);
    addChildComponent (message);

    // A session opened before the editor may have named a file that could
    // not be used: its reason shows once.
    const auto status = amp.getUserModelStatus();
    problemsSeen = status.problemCount;
    refresh();
    if (status.problem.isNotEmpty())
        message.show (status.problem);

    startTimerHz (pollHz);
}

AmpModelSelector::~AmpModelSelector()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

void AmpModelSelector::load (const juce::String& path)
{
    if (path.isNotEmpty())
        lastFolder = juce::File (path).getParentDirectory();
    amp.loadUserModel (path);
}

juce::String AmpModelSelector::stepOrigin() const
{
    const auto requested = amp.getRequestedUserModel();
    return juce::File::isAbsolutePath (requested) ? requested : juce::String();
}

void AmpModelSelector::step (int direction)
{
    const auto next = ModelSelection::step (stepOrigin(), lastFolder, direction);
    if (next.isNotEmpty())
        load (next);
}

void AmpModelSelector::chooseFile()
{
    auto safeThis = self;
    const auto start = lastFolder.isDirectory() ? lastFolder
                                                : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    fileDialogs.chooseOpenFile (dialogTitle, start, ModelSelection::filePattern,
                                [safeThis] (const juce::File& chosen)
                                {
                                    // Cancelled: what plays stays.
                                    if (auto* selector = safeThis.getComponent(); selector != nullptr && chosen != juce::File())
                                        selector->load (chosen.getFullPathName());
                                });
}

juce::PopupMenu AmpModelSelector::makeMenu()
{
    const auto playing = amp.getUserModelStatus();
    juce::PopupMenu menu;
    menu.addItem (builtInItem, ModelSelection::builtInName, true, playing.playsBuiltIn());
    menu.addItem (loadFileItem, "Load model...");

    menuFiles = ModelSelection::modelFilesIn (lastFolder);
    if (! menuFiles.isEmpty())
        menu.addSectionHeader (lastFolder.getFileName());
    for (int i = 0; i < menuFiles.size(); ++i)
        menu.addItem (firstFileItem + i, juce::File (menuFiles[i]).getFileName(), true, menuFiles[i] == playing.path);
    return menu;
}

void AmpModelSelector::menuItemChosen (int itemId)
{
    if (itemId == builtInItem)
        load ({});
    else if (itemId == loadFileItem)
        chooseFile();
    else if (juce::isPositiveAndBelow (itemId - firstFileItem, menuFiles.size()))
        load (menuFiles[itemId - firstFileItem]);
}

void AmpModelSelector::refresh()
{
    const auto status = amp.getUserModelStatus();
    if (! status.playsBuiltIn())
        lastFolder = juce::File (status.path).getParentDirectory();

    const auto shown = ModelSelection::describe (status);
    if (shown.name != shownName || shown.detail != shownDetail)
    {
        shownName = shown.name;
        shownDetail = shown.detail;
        nameButton.setButtonText (shownName);
        detail.setText (shownDetail, juce::dontSendNotification);
        nameButton.setTooltip (shown.tooltip);
    }

    if (status.problemCount != problemsSeen)
    {
        problemsSeen = status.problemCount;
        if (status.problem.isNotEmpty())
            message.show (status.problem);
        if (status.problemFellBack && status.problem.isNotEmpty() && onFallBackToBuiltIn != nullptr)
            onFallBackToBuiltIn (status.problem);
    }
}

void AmpModelSelector::paint (juce::Graphics& g)
{
    drawPlate (g, getLocalBounds().toFloat(), (float) getHeight() * 0.08f);
}

void AmpModelSelector::resized()
{
    auto area = getLocalBounds().reduced (juce::roundToInt ((float) getHeight() * 0.08f));
    auto top = area.removeFromTop (area.getHeight() * 3 / 5);
    const auto arrowWidth = juce::roundToInt ((float) top.getHeight() * 1.4f);
    previousButton.setBounds (top.removeFromLeft (arrowWidth));
    nextButton.setBounds (top.removeFromRight (arrowWidth));
    nameButton.setBounds (top.reduced (4, 0));
    detail.setBounds (area);
    detail.setFont (juce::Font ((float) area.getHeight() * HeaderLookAndFeel::labelTextShare));
    // Over the whole selector while it shows: the reason is what matters then.
    message.setBounds (getLocalBounds());
}
} // namespace Gui
