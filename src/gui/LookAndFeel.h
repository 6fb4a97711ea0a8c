#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Gui
{
// The colours of the editor's own furniture (header, level sections, panels,
// value bubbles): black anodised metal with warm cream print, like the amp's
// panel, and the tuner display's amber.
namespace Palette
{
constexpr juce::uint32 plate = 0xe0121212;
constexpr juce::uint32 plateEdge = 0x30ffffff;
constexpr juce::uint32 print = 0xffe9e1cc;
constexpr juce::uint32 dimPrint = 0xff9a937f;
constexpr juce::uint32 amber = 0xffff9d3b;
constexpr juce::uint32 buttonTop = 0xff34322f;
constexpr juce::uint32 buttonBottom = 0xff191817;
constexpr juce::uint32 lampRed = 0xffff3b24;
} // namespace Palette

// Dark, translucent stock controls with white text, so they sit on top of the
// page photographs. Owned by the component that styles its children; there is
// never a global look and feel.
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();
    ~LookAndFeel() override;

    // Value bubbles and tooltips, the same on every page.
    juce::Font getSliderPopupFont (juce::Slider& slider) override;
    void drawBubble (juce::Graphics& g, juce::BubbleComponent& bubble, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;
    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;
};

// Knob drawn as a translucent disc with a white rim and a white dot pointer.
class LookAndFeelDotRotary : public LookAndFeel
{
public:
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
};

// A fader's look: its value above it in a font its owner sizes to fit the
// fader's width, without the inner margins a text box has by default.
class FaderLookAndFeel : public LookAndFeel
{
public:
    static constexpr int valueBorder = 1;

    void setValueFont (juce::Font font) { valueFont = std::move (font); }
    const juce::Font& getValueFont() const noexcept { return valueFont; }

    juce::Label* createSliderTextBox (juce::Slider& slider) override;
    juce::Font getLabelFont (juce::Label& label) override;

private:
    juce::Font valueFont { 15.0f };
};

// The same disc with a short white line from the rim as pointer.
class LookAndFeelLineRotary : public LookAndFeel
{
public:
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
};

// Draws a plate of the editor's furniture: dark, slightly translucent over the
// page picture, with a thin light edge on top and a shadow line below.
void drawPlate (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize);

// The header's look: buttons, menus and texts in the palette, every font
// sized from its component so the whole frame scales with the editor, and the
// dot knob for the level sections.
class HeaderLookAndFeel : public LookAndFeelDotRotary
{
public:
    // Font height as a share of the height of the text's own component.
    static constexpr float buttonTextShare = 0.42f;
    static constexpr float labelTextShare = 0.72f;

    HeaderLookAndFeel();

    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
    juce::Font getLabelFont (juce::Label& label) override;
};

// The header's look where room is short (the preset strip, undo and A/B):
// a button's text is made smaller rather than cut when it does not fit, and
// the preset menu's text is drawn in the font its box fitted to it.
class FittedHeaderLookAndFeel : public HeaderLookAndFeel
{
public:
    // Beyond this share of its full size the text is left to be cut.
    static constexpr float minimumTextShare = 0.6f;
    // The framework narrows a text that is a little too wide rather than cut
    // it; up to this share it still reads well, so the font shrinks only beyond.
    static constexpr float narrowingAllowed = 0.85f;

    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    juce::Font getLabelFont (juce::Label& label) override;

    // The width the framework's button drawing leaves for the text.
    static int getTextButtonTextWidth (juce::TextButton& button, const juce::Font& font);
};

// The pieces both rotary styles share; exposed so tests can check the geometry.
struct RotaryKnobGeometry
{
    float radius;
    juce::Point<float> centre;
    float angle;

    static RotaryKnobGeometry compute (int x, int y, int width, int height, float sliderPosProportional,
                                       float rotaryStartAngle, float rotaryEndAngle) noexcept;
};
} // namespace Gui
