#include "StandaloneWindow.h"
#include "gui/EditorView.h"

namespace
{
Gui::MainEditor* findEditor (juce::AudioProcessor* processor)
{
    return processor != nullptr ? dynamic_cast<Gui::MainEditor*> (processor->getActiveEditor()) : nullptr;
}
} // namespace

StandaloneWindow::StandaloneWindow (const juce::String& title, juce::PropertySet* settings)
    : juce::StandaloneFilterWindow (title,
                                    juce::LookAndFeel::getDefaultLookAndFeel().findColour (
                                        juce::ResizableWindow::backgroundColourId),
                                    settings, false)
{
    // The window manager may still draw its own frame; where it lets a
    // window be maximised, this one can be.
    setTitleBarButtonsRequired (juce::DocumentWindow::allButtons, false);
    restoreEditorView();
    rewordInputMutedBanner();
}

StandaloneWindow::~StandaloneWindow()
{
    storeEditorView();
}

void StandaloneWindow::maximiseButtonPressed()
{
    auto* editor = findEditor (getAudioProcessor());
    if (editor == nullptr)
        return;

    // The window follows its editor's size.
    if (beforeMaximised.has_value())
    {
        editor->setSize (beforeMaximised->editorWidth, beforeMaximised->editorHeight);
        setTopLeftPosition (beforeMaximised->position);
        beforeMaximised.reset();
        return;
    }

    const auto width = getLargestEditorWidthOnScreen (*editor);
    if (width <= 0)
        return;

    beforeMaximised = Placement { getPosition(), editor->getWidth(), editor->getHeight() };
    editor->setSize (width, juce::roundToInt ((double) width / Gui::MainEditor::aspectRatio));
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
        setTopLeftPosition (display->userArea.getCentreX() - getWidth() / 2,
                            display->userArea.getY() + juce::jmax (0, (display->userArea.getHeight() - getHeight()) / 2));
}

int StandaloneWindow::getLargestEditorWidthOnScreen (const Gui::MainEditor& editor) const
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds());
    if (display == nullptr)
        return 0;

    // Title bar, banner and frame stay as they are; the editor keeps its shape.
    const auto area = display->userArea;
    const auto frameWidth = getWidth() - editor.getWidth();
    const auto frameHeight = getHeight() - editor.getHeight();
    return juce::jlimit (Gui::MainEditor::minimumWidth, Gui::MainEditor::maximumWidth,
                         juce::jmin (area.getWidth() - frameWidth,
                                     (int) ((double) (area.getHeight() - frameHeight) * Gui::MainEditor::aspectRatio)));
}

void StandaloneWindow::keepOnScreen()
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds());
    if (display == nullptr)
        return;

    const auto area = display->userArea;
    setTopLeftPosition (juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - getWidth()), getX()),
                        juce::jlimit (area.getY(), juce::jmax (area.getY(), area.getBottom() - getHeight()), getY()));
}

void StandaloneWindow::focusEditor()
{
    if (auto* editor = findEditor (getAudioProcessor()); editor != nullptr && editor->isShowing())
        editor->grabKeyboardFocus();
}

void StandaloneWindow::restoreEditorView()
{
    auto* settings = pluginHolder != nullptr ? pluginHolder->settings.get() : nullptr;
    auto* editor = findEditor (getAudioProcessor());
    if (editor == nullptr || settings == nullptr)
        return;

    Gui::EditorView::restore (*editor, *settings);

    // A size kept from a larger screen is made to fit this one, and the
    // window placed for its old size is moved back onto the screen.
    if (const auto largest = getLargestEditorWidthOnScreen (*editor); largest > 0 && editor->getWidth() > largest)
        editor->setSize (largest, juce::roundToInt ((double) largest / Gui::MainEditor::aspectRatio));
    keepOnScreen();
}

void StandaloneWindow::storeEditorView()
{
    auto* settings = pluginHolder != nullptr ? pluginHolder->settings.get() : nullptr;
    if (auto* editor = findEditor (getAudioProcessor()); editor != nullptr && settings != nullptr)
        Gui::EditorView::store (*editor, *settings);
}

void StandaloneWindow::childrenChanged()
{
    juce::StandaloneFilterWindow::childrenChanged();
    // The framework builds its content again after "Reset to default state".
    rewordInputMutedBanner();
}

void StandaloneWindow::rewordInputMutedBanner()
{
    // The framework's banner is a label named "notification" inside its
    // content; its own words do not say what to do.
    auto* content = getContentComponent();
    if (content == nullptr)
        return;

    for (auto* area : content->getChildren())
        for (auto* child : area->getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getName() == "notification")
                label->setText (inputMutedText, juce::dontSendNotification);
}
