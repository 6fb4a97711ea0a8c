#include "MainEditor.h"
#include "ProgramMapView.h"
#include "BinaryData.h"
#include "Filmstrip.h"
#include "Layout.h"
#include "processor/MainProcessor.h"

namespace Gui
{
namespace
{
// Where the frame sits on the editor's design grid.
constexpr float designWidth = (float) MainEditor::defaultWidth;
constexpr float designHeight = (float) MainEditor::defaultHeight;
constexpr DesignRect inputLevelsArea { 8.0f, 8.0f, 96.0f, 322.0f };
constexpr DesignRect outputLevelsArea { 1196.0f, 8.0f, 96.0f, 322.0f };
constexpr DesignRect stereoSwitchArea { 12.0f, 340.0f, 88.0f, 76.0f };
constexpr DesignRect muteIndicatorArea { 1200.0f, 348.0f, 88.0f, 28.0f };
constexpr DesignRect headerStripArea { 114.0f, 10.0f, 1072.0f, 62.0f };
constexpr DesignRect firstPageButtonArea { 522.0f, 19.0f, 44.0f, 44.0f };
constexpr float pageButtonStep = 64.0f;
constexpr DesignRect presetPanelArea { 772.0f, 17.0f, 408.0f, 48.0f };
// Between the maker's mark and the page buttons.
constexpr DesignRect compareAndUndoArea { 282.0f, 17.0f, 236.0f, 48.0f };
constexpr DesignRect logoArea { 1105.0f, 550.0f, 175.0f, 74.0f };
constexpr DesignRect versionArea { 1105.0f, 624.0f, 175.0f, 20.0f };

struct PageButtonBinding
{
    const char* name;
    const char* tooltip;
    const char* enableParameterId;
    int pageIndex;
    const char* imageData;
    int imageSize;
};

// In the order of MainEditor::PageButton.
const std::array<PageButtonBinding, MainEditor::numPageButtons>& pageButtonBindings()
{
    static const std::array<PageButtonBinding, MainEditor::numPageButtons> bindings { {
        { "Pedals", "Pedal board (right-click: switch the board on or off)", "pedalsEnabled",
          TabbedContainerComponent::pedalsPage, BinaryData::TabPedalsSpritesheet_png,
          BinaryData::TabPedalsSpritesheet_pngSize },
        { "Amp", "Amp (right-click: switch the amp on or off)", "ampEnabled", TabbedContainerComponent::ampPage,
          BinaryData::TabAmpSpritesheet_png, BinaryData::TabAmpSpritesheet_pngSize },
        { "EQ", "Graphic EQ and tuner (right-click: switch the EQ on or off)", "enabledEq",
          TabbedContainerComponent::eqPage, BinaryData::TabEqSpritesheet_png, BinaryData::TabEqSpritesheet_pngSize },
        { "Cabinet", "Cabinet (right-click: switch the cabinet on or off)", "irProcessingEnabled",
          TabbedContainerComponent::cabinetPage, BinaryData::TabCabSpritesheet_png,
          BinaryData::TabCabSpritesheet_pngSize },
    } };
    return bindings;
}
} // namespace

MainEditor::MainEditor (MainProcessor& processor)
    : MainEditor (processor, std::make_unique<NativeFileDialogs>())
{
}

MainEditor::MainEditor (MainProcessor& processor, std::unique_ptr<FileDialogs> dialogs)
    : juce::AudioProcessorEditor (processor),
      mainProcessor (processor),
      fileDialogs (std::move (dialogs)),
      presetPanel (processor.getPresetManager(), *fileDialogs, &processor.getEditHistory()),
      compareAndUndo (processor.getEditHistory(), processor.getCompareSlots()),
      inputLevels (*this, *processor.getMainParameters().inputGainUi,
                   [&processor] { return processor.getInputLeftLevels(); },
                   [&processor] { return processor.getInputRightLevels(); },
                   [&processor] { return processor.getInputClipCount(); }),
      outputLevels (*this, *processor.getMainParameters().outputGainUi,
                    [&processor] { return processor.getOutputLeftLevels(); },
                    [&processor] { return processor.getOutputRightLevels(); },
                    [&processor] { return processor.getOutputClipCount(); }),
      stereoSwitch (*processor.getMainParameters().isInStereo, "Stereo On", "Stereo Off"),
      pages (*this, processor, *fileDialogs),
      muteIndicator (processor.getTuner(), "MUTED", TunerMuteSwitch::Shown::whileMuted)
{
    setLookAndFeel (&lookAndFeel);
    const auto& bindings = pageButtonBindings();

    for (size_t i = 0; i < bindings.size(); ++i)
        pageButtonImages[i] = loadEmbeddedImage (bindings[i].imageData, bindings[i].imageSize);

    for (size_t i = 0; i < bindings.size(); ++i)
        pageButtons[i] = makePageButton ((PageButton) i);

    logo.setImage (loadEmbeddedImage (BinaryData::quillonaudiologo_png, BinaryData::quillonaudiologo_pngSize),
                   juce::RectanglePlacement::centred);

    presetPanel.addListener (this);
    // A program change from a foot controller or the host: the panel shows
    // the preset it selected.
    presetPanel.beforeEditCheck = [&processor] { processor.publishAppliedProgram(); };
    // The program map opens beside the preset strip, over the editor.
    presetPanel.onProgramChangesRequested = [this, &processor]
    {
        auto view = std::make_unique<ProgramMapView> (processor, ProgramChangeMap::getDefaultFile());
        juce::CallOutBox::launchAsynchronously (std::move (view), presetPanel.getBounds(), this);
    };
    // A preset whose amp model file is missing or changed plays the built-in
    // amp; the header says which file, whatever page shows.
    pages.getAmpScene().getModelSelector().onFallBackToBuiltIn = [this] (const juce::String& problem)
    { presetPanel.getMessage().show (problem); };

    for (size_t i = 0; i < pageButtons.size(); ++i)
    {
        pageButtons[i]->setFilmstripImage (pageButtonImages[i]);
        pageButtons[i]->setToggleState (i == ampButton, juce::dontSendNotification);
    }

    addAndMakeVisible (pages);
    addAndMakeVisible (headerStrip);
    addAndMakeVisible (inputLevels);
    addAndMakeVisible (stereoSwitch);
    addAndMakeVisible (outputLevels);
    // Shown by itself while the output is muted.
    addChildComponent (muteIndicator);

    for (auto& button : pageButtons)
        addAndMakeVisible (*button);

    addAndMakeVisible (presetPanel);
    addAndMakeVisible (compareAndUndo);
    addAndMakeVisible (logo);
    addAndMakeVisible (version);

    // Keys typed anywhere in the editor reach it (undo and redo).
    setWantsKeyboardFocus (true);

    setSize (defaultWidth, defaultHeight);
    setResizable (true, true);
    constrainer.setMinimumSize (minimumWidth, minimumHeight);
    constrainer.setMaximumSize (maximumWidth, maximumHeight);
    constrainer.setFixedAspectRatio (aspectRatio);
    setConstrainer (&constrainer);
}

MainEditor::~MainEditor()
{
    presetPanel.removeListener (this);
    setLookAndFeel (nullptr);
}

std::unique_ptr<SimpleFilmstripToggleButton> MainEditor::makePageButton (PageButton which)
{
    const auto& binding = pageButtonBindings()[(size_t) which];

    // A stage whose switch does not exist still gets a working page button.
    auto* enableParameter = mainProcessor.getValueTreeState().getParameter (binding.enableParameterId);
    auto button = std::make_unique<SimpleFilmstripToggleButton> (enableParameter,
                                                                  [this, which] (bool) { selectPage (which); });
    button->setName (binding.name);
    button->setTitle (binding.name);
    button->setTooltip (binding.tooltip);
    return button;
}

void MainEditor::selectPage (PageButton which)
{
    pages.getTabbedButtonBar().setCurrentTabIndex (pageButtonBindings()[(size_t) which].pageIndex);

    for (size_t i = 0; i < pageButtons.size(); ++i)
        if (i != (size_t) which)
            pageButtons[i]->setToggleState (false, juce::sendNotification);
}

MainEditor::PageButton MainEditor::getShownPage() const noexcept
{
    const auto& bindings = pageButtonBindings();
    for (size_t i = 0; i < bindings.size(); ++i)
        if (bindings[i].pageIndex == pages.getCurrentTabIndex())
            return (PageButton) i;
    return ampButton;
}

void MainEditor::showPage (PageButton which)
{
    if (which < 0 || which >= numPageButtons)
        return;
    pageButtons[(size_t) which]->setToggleState (true, juce::dontSendNotification);
    selectPage (which);
}

void MainEditor::paint (juce::Graphics&)
{
}

juce::Image MainEditor::getApplicationIcon()
{
    return loadEmbeddedImage (BinaryData::vantor64_png, BinaryData::vantor64_pngSize);
}

void MainEditor::parentHierarchyChanged()
{
    // In a plug-in host the window is the host's; only the standalone's own
    // window is ours to decorate.
    if (mainProcessor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        return;

    if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
        window->setIcon (getApplicationIcon());
}

void MainEditor::resized()
{
    const auto scaleX = (float) getWidth() / designWidth;
    const auto scaleY = (float) getHeight() / designHeight;

    pages.setBounds (getLocalBounds());
    headerStrip.setBounds (headerStripArea.scaledBy (scaleX, scaleY));
    inputLevels.setBounds (inputLevelsArea.scaledBy (scaleX, scaleY));
    outputLevels.setBounds (outputLevelsArea.scaledBy (scaleX, scaleY));
    stereoSwitch.setBounds (stereoSwitchArea.scaledBy (scaleX, scaleY));
    muteIndicator.setBounds (muteIndicatorArea.scaledBy (scaleX, scaleY));
    presetPanel.setBounds (presetPanelArea.scaledBy (scaleX, scaleY));
    compareAndUndo.setBounds (compareAndUndoArea.scaledBy (scaleX, scaleY));
    logo.setBounds (logoArea.scaledBy (scaleX, scaleY));
    version.setBounds (versionArea.scaledBy (scaleX, scaleY));

    for (size_t i = 0; i < pageButtons.size(); ++i)
    {
        auto area = firstPageButtonArea;
        area.x += pageButtonStep * (float) i;
        pageButtons[i]->setBounds (area.scaledBy (scaleX, scaleY));
    }
}

bool MainEditor::keyPressed (const juce::KeyPress& key)
{
    const auto command = juce::ModifierKeys::commandModifier;
    const auto commandShift = command | juce::ModifierKeys::shiftModifier;
    auto& history = mainProcessor.getEditHistory();

    if (key == juce::KeyPress ('z', command, 0))
        history.undo();
    else if (key == juce::KeyPress ('z', commandShift, 0) || key == juce::KeyPress ('y', command, 0))
        history.redo();
    else
        return false;

    compareAndUndo.update();
    presetPanel.showWhetherModified();
    return true;
}

void MainEditor::presetPanelChanged (PresetPanelComponent&)
{
    // A load replaces the whole state; make sure the audio thread re-reads
    // every parameter even if no single parameter callback fired.
    mainProcessor.markParametersChanged();
}

//==============================================================================
HeaderStrip::HeaderStrip()
{
    setInterceptsMouseClicks (false, false);
}

void HeaderStrip::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    drawPlate (g, area, area.getHeight() * 0.16f);

    // The maker's mark at the left end, printed like the amp's panel lettering.
    const auto height = area.getHeight();
    juce::Font mark (height * 0.34f, juce::Font::bold);
    mark.setExtraKerningFactor (0.45f);
    g.setFont (mark);
    g.setColour (juce::Colour (Palette::print));
    g.drawText ("VANTOR", area.withTrimmedLeft (height * 0.45f).withWidth (height * 4.0f),
                juce::Justification::centredLeft, false);
    g.setColour (juce::Colour (Palette::amber));
    g.fillRect (area.getX() + height * 0.45f, area.getCentreY() + height * 0.24f, height * 0.5f, juce::jmax (1.0f, height * 0.03f));
}
} // namespace Gui
