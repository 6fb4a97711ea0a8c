#include "PedalModelButton.h"

#include "FileDialogs.h"

namespace Gui
{
PedalModelButton::PedalModelButton (UserModelLoader& modelLoader, FileDialogs& dialogs)
    : loader (modelLoader), fileDialogs (dialogs)
{
    button.setTooltip ("The Faux-tin's model: its built-in one, or a pedal model file");
    button.onClick = [this] { showMenu(); };
    addAndMakeVisible (button);
    addChildComponent (message);
    // Problems from before the editor opened are not news.
    problemsShown = loader.getStatus().problemCount;
    refresh();
    startTimer (pollMilliseconds);
}

PedalModelButton::~PedalModelButton() = default;

void PedalModelButton::showMenu()
{
    const auto status = loader.getStatus();
    juce::PopupMenu menu;
    menu.addItem (builtInItem, builtInText, true, status.playsBuiltIn());
    menu.addItem (loadItem, "Load pedal model...");
    juce::Component::SafePointer<PedalModelButton> self (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&button), [self] (int item)
    {
        if (auto* control = self.getComponent())
            control->choose (item);
    });
}

void PedalModelButton::choose (int item)
{
    if (item == builtInItem)
    {
        loader.request ({});
        return;
    }
    if (item != loadItem)
        return;

    const auto current = juce::File (loader.getStatus().path);
    const auto start = current.existsAsFile() ? current.getParentDirectory()
                                              : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    juce::Component::SafePointer<PedalModelButton> self (this);
    fileDialogs.chooseOpenFile (dialogTitle, start, filePattern, [self] (const juce::File& chosen)
    {
        if (auto* control = self.getComponent(); control != nullptr && chosen != juce::File())
            control->loader.request (chosen.getFullPathName());
    });
}

void PedalModelButton::refresh()
{
    const auto status = loader.getStatus();
    const auto name = status.playsBuiltIn() ? juce::String (builtInText)
                                            : (status.name.isNotEmpty() ? status.name
                                                                        : juce::File (status.path).getFileNameWithoutExtension());
    if (button.getButtonText() != name)
    {
        button.setButtonText (name);
        button.setTooltip (status.playsBuiltIn() ? juce::String ("The Faux-tin plays its built-in model")
                                                 : "The Faux-tin plays " + status.path);
    }
    if (status.problemCount != problemsShown)
    {
        problemsShown = status.problemCount;
        message.show (status.problem);
    }
}

void PedalModelButton::resized()
{
    // A small button in the middle; the strip takes the width a reason needs.
    auto area = getLocalBounds();
    const auto buttonHeight = area.getHeight() * 2 / 5;
    const auto top = area.removeFromTop (buttonHeight);
    button.setBounds (top.withSizeKeepingCentre (top.getWidth() / 3, buttonHeight));
    message.setBounds (area.withTrimmedTop (area.getHeight() / 8));
}
} // namespace Gui
