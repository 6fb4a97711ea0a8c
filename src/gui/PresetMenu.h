#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Gui
{
// The preset panel's drop-down. Its list is rebuilt each time it opens (so
// preset files added meanwhile appear), a choice loads even when it is the
// preset already shown (choosing it again reloads it), a marker after the
// name says the sound was edited since the preset was loaded, and the text is
// made small enough to fit the box rather than cut.
class PresetMenu : public juce::ComboBox
{
public:
    static constexpr const char* modifiedMarker = " *";
    // The text is made smaller to fit, down to this share of its full size;
    // beyond that it is cut with an ellipsis.
    static constexpr float minimumTextShare = 0.6f;
    // (drawn in its label's font: give it a FittedHeaderLookAndFeel)

    PresetMenu();

    // Called before the list shows: the owner rebuilds it.
    std::function<void()> onOpening;
    // Called with the chosen item's index in menu order.
    std::function<void (int itemIndex)> onChosen;

    // Called on a right-click (the list does not open): the owner offers
    // what concerns the presets as a whole, such as the MIDI program changes.
    std::function<void()> onContextMenu;

    void showPopup() override;
    void mouseDown (const juce::MouseEvent& e) override;
    // What opening and picking an item do (tests call these without a display).
    void open();
    void choose (int itemId);

    // Shows the item at index (-1 for none) without telling anyone.
    void showItem (int itemIndex);
    void setModified (bool modified);
    bool isShowingModified() const noexcept { return modifiedShown; }

    // The text as shown (the name, with the marker when edited, or the
    // text for nothing selected), the font it is drawn in and the room it has.
    juce::String getShownText() const;
    juce::Font getShownFont() const;
    juce::Rectangle<int> getTextArea() const;

    void resized() override;
    void paintOverChildren (juce::Graphics& g) override;

private:
    juce::Label* findLabel() const;
    void fitText();

    bool modifiedShown = false;
    float fullFontHeight = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetMenu)
};
} // namespace Gui
