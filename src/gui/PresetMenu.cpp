#include "PresetMenu.h"
#include "LookAndFeel.h"

namespace Gui
{
PresetMenu::PresetMenu() = default;

juce::Label* PresetMenu::findLabel() const
{
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

void PresetMenu::showPopup()
{
    open();

    auto menu = *getRootMenu();
    const auto selectedId = getSelectedId();
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID != 0)
            it.getItem().isTicked = it.getItem().itemID == selectedId;

    auto* label = findLabel();
    auto options = label != nullptr ? getLookAndFeel().getOptionsForComboBoxPopupMenu (*this, *label)
                                    : juce::PopupMenu::Options().withTargetComponent (this);
    menu.setLookAndFeel (&getLookAndFeel());
    menu.showMenuAsync (options, [safeThis = juce::Component::SafePointer<PresetMenu> (this)] (int result) {
        if (safeThis == nullptr)
            return;
        safeThis->hidePopup();
        if (result != 0)
            safeThis->choose (result);
    });
}

void PresetMenu::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() && onContextMenu)
    {
        onContextMenu();
        return;
    }
    juce::ComboBox::mouseDown (e);
}

void PresetMenu::open()
{
    if (onOpening)
        onOpening();
}

void PresetMenu::choose (int itemId)
{
    // Item ids run down the menu from 1, so the id gives the index.
    const auto index = indexOfItemId (itemId);
    if (index >= 0 && onChosen)
        onChosen (index);
}

void PresetMenu::showItem (int itemIndex)
{
    setSelectedItemIndex (itemIndex, juce::dontSendNotification);
    fitText();
}

void PresetMenu::setModified (bool modified)
{
    if (modified == modifiedShown)
        return;
    modifiedShown = modified;
    fitText();
}

juce::String PresetMenu::getShownText() const
{
    const auto text = getText();
    if (text.isEmpty())
        return getTextWhenNothingSelected();
    return modifiedShown ? text + modifiedMarker : text;
}

juce::Font PresetMenu::getShownFont() const
{
    if (auto* label = findLabel())
        return label->getFont();
    return {};
}

juce::Rectangle<int> PresetMenu::getTextArea() const
{
    if (auto* label = findLabel())
        return label->getBorderSize().subtractedFrom (label->getBounds());
    return {};
}

void PresetMenu::resized()
{
    juce::ComboBox::resized();
    if (auto* label = findLabel())
        fullFontHeight = label->getFont().getHeight();
    fitText();
}

void PresetMenu::fitText()
{
    auto* label = findLabel();
    if (label == nullptr || fullFontHeight <= 0.0f)
        return;

    // As large as it was drawn to be, smaller when the name is long.
    auto font = label->getFont().withHeight (fullFontHeight);
    const auto room = (float) getTextArea().getWidth();
    const auto width = font.getStringWidthFloat (getShownText());
    if (width > room && width > 0.0f)
        font = font.withHeight (juce::jmax (fullFontHeight * minimumTextShare, fullFontHeight * room / width * 0.98f));

    label->setFont (font);
    label->setMinimumHorizontalScale (1.0f);
    repaint();
}

void PresetMenu::paintOverChildren (juce::Graphics& g)
{
    if (! modifiedShown || getText().isEmpty())
        return;

    // The marker follows the name in the accent colour.
    const auto font = getShownFont();
    const auto area = getTextArea();
    const auto nameWidth = font.getStringWidthFloat (getText());
    const auto markerWidth = font.getStringWidthFloat (modifiedMarker);
    const auto x = juce::jmin ((float) area.getX() + nameWidth, (float) area.getRight() - markerWidth);
    g.setFont (font);
    g.setColour (juce::Colour (Palette::amber));
    g.drawText (modifiedMarker, juce::Rectangle<float> (x, (float) area.getY(), markerWidth, (float) area.getHeight()),
                juce::Justification::centredLeft, false);
}
} // namespace Gui
