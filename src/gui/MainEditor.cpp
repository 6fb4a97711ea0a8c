#include "MainEditor.h"
#include "BinaryData.h"
#include "Filmstrip.h"
#include "processor/MainProcessor.h"

namespace Gui
{
namespace
{
struct PageButtonBinding
{
    const char* name;
    const char* enableParameterId;
    int pageIndex;
    const char* imageData;
    int imageSize;
};

// In the order of MainEditor::PageButton.
const std::array<PageButtonBinding, MainEditor::numPageButtons>& pageButtonBindings()
{
    static const std::array<PageButtonBinding, MainEditor::numPageButtons> bindings { {
        { "Pedals", "pedalsEnabled", TabbedContainerComponent::pedalsPage, BinaryData::TabPedalsSpritesheet_png,
          BinaryData::TabPedalsSpritesheet_pngSize },
        { "Amp", "ampEnabled", TabbedContainerComponent::ampPage, BinaryData::TabAmpSpritesheet_png,
          BinaryData::TabAmpSpritesheet_pngSize },
        { "EQ", "enabledEq", TabbedContainerComponent::eqPage, BinaryData::TabEqSpritesheet_png,
          BinaryData::TabEqSpritesheet_pngSize },
        { "Cabinet", "irProcessingEnabled", TabbedContainerComponent::cabinetPage, BinaryData::TabCabSpritesheet_png,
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
      presetPanel (processor.getPresetManager(), *fileDialogs),
      inputLevels (*this, *processor.getMainParameters().inputGainUi,
                   [&processor] { return processor.getInputLeftLevels(); },
                   [&processor] { return processor.getInputRightLevels(); }),
      outputLevels (*this, *processor.getMainParameters().outputGainUi,
                    [&processor] { return processor.getOutputLeftLevels(); },
                    [&processor] { return processor.getOutputRightLevels(); }),
      stereoSwitch (*processor.getMainParameters().isInStereo, "Stereo On", "Stereo Off"),
      pages (*this, processor, *fileDialogs)
{
    const auto& bindings = pageButtonBindings();

    for (size_t i = 0; i < bindings.size(); ++i)
        pageButtonImages[i] = loadEmbeddedImage (bindings[i].imageData, bindings[i].imageSize);

    for (size_t i = 0; i < bindings.size(); ++i)
        pageButtons[i] = makePageButton ((PageButton) i);

    logo.setImage (loadEmbeddedImage (BinaryData::quillonaudiologo_png, BinaryData::quillonaudiologo_pngSize),
                   juce::RectanglePlacement::centred);

    presetPanel.addListener (this);

    for (size_t i = 0; i < pageButtons.size(); ++i)
    {
        pageButtons[i]->setFilmstripImage (pageButtonImages[i]);
        pageButtons[i]->setToggleState (i == ampButton, juce::dontSendNotification);
    }

    addAndMakeVisible (pages);
    addAndMakeVisible (inputLevels);
    addAndMakeVisible (stereoSwitch);
    addAndMakeVisible (outputLevels);

    for (auto& button : pageButtons)
        addAndMakeVisible (*button);

    addAndMakeVisible (presetPanel);
    addAndMakeVisible (logo);
    addAndMakeVisible (version);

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
    return button;
}

void MainEditor::selectPage (PageButton which)
{
    pages.getTabbedButtonBar().setCurrentTabIndex (pageButtonBindings()[(size_t) which].pageIndex);

    for (size_t i = 0; i < pageButtons.size(); ++i)
        if (i != (size_t) which)
            pageButtons[i]->setToggleState (false, juce::sendNotification);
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
    const auto w = getWidth();
    const auto h = getHeight();

    const auto cornerX = (int) ((float) w - 175.0f - 20.0f);
    logo.setBounds (cornerX, (int) ((float) h - 87.5f - 10.0f), 175, 87);
    version.setBounds (cornerX, (int) ((float) h - 87.5f + 30.0f), 175, 87);

    const auto levelHeight = (int) ((float) h * 0.4f);
    inputLevels.setBounds (10, 10, 90, levelHeight);
    stereoSwitch.setBounds (10, inputLevels.getBottom() + 20, 80, 80);
    outputLevels.setBounds (w - 100, 10, 90, levelHeight);

    const auto centre = w / 2;

    for (size_t i = 0; i < pageButtons.size(); ++i)
        pageButtons[i]->setBounds (centre - 128 + 64 * (int) i, 20, 44, 44);

    pages.setBounds (0, 0, w, h);
    presetPanel.setBounds (centre + 128, 20, 400, 44);
}

void MainEditor::presetPanelChanged (PresetPanelComponent&)
{
    // A load replaces the whole state; make sure the audio thread re-reads
    // every parameter even if no single parameter callback fired.
    mainProcessor.markParametersChanged();
}
} // namespace Gui
