#pragma once

#include "CompareAndUndoComponent.h"
#include "FileDialogs.h"
#include "LevelMeterComponents.h"
#include "LookAndFeel.h"
#include "PresetPanelComponent.h"
#include "TabbedContainerComponent.h"
#include "ToggleControls.h"
#include "VersionComponent.h"

class MainProcessor;

namespace Gui
{
// The strip behind the page buttons and the preset panel.
class HeaderStrip : public juce::Component
{
public:
    HeaderStrip();
    void paint (juce::Graphics& g) override;
};

// The editor: four full-size pages under a frame of header strip, page
// buttons, preset panel, level sections, stereo switch, logo and version. The
// frame is laid out on the same 1300 x 650 design grid as the pages and scales
// with them. It holds no audio state; everything it shows is read back from
// the processor.
class MainEditor : public juce::AudioProcessorEditor, private PresetPanelComponent::Listener
{
public:
    static constexpr int defaultWidth = 1300;
    static constexpr int defaultHeight = 650;
    static constexpr int minimumWidth = 1200;
    static constexpr int minimumHeight = 600;
    static constexpr int maximumWidth = 2200;
    static constexpr int maximumHeight = 1100;
    static constexpr double aspectRatio = 2.0;
    static constexpr int tooltipDelayMilliseconds = 600;

    // The page buttons, left to right.
    enum PageButton
    {
        pedalsButton,
        ampButton,
        eqButton,
        cabinetButton,
        numPageButtons
    };

    explicit MainEditor (MainProcessor& processor);
    // Lets tests answer the file dialogs.
    MainEditor (MainProcessor& processor, std::unique_ptr<FileDialogs> fileDialogs);
    ~MainEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    // Ctrl+Z undoes the last edit, Ctrl+Shift+Z (or Ctrl+Y) redoes it.
    bool keyPressed (const juce::KeyPress& key) override;
    // In the standalone program, gives its window the program's icon.
    void parentHierarchyChanged() override;

    // The program's icon as the standalone window shows it.
    static juce::Image getApplicationIcon();

    // The page shown, by its button; showing one is what clicking its button does.
    PageButton getShownPage() const noexcept;
    void showPage (PageButton which);

    PresetPanelComponent& getPresetPanel() noexcept { return presetPanel; }
    CompareAndUndoComponent& getCompareAndUndo() noexcept { return compareAndUndo; }
    AudioLevelComponent& getInputLevels() noexcept { return inputLevels; }
    AudioLevelComponent& getOutputLevels() noexcept { return outputLevels; }
    OnOffToggleButton& getStereoSwitch() noexcept { return stereoSwitch; }
    TunerMuteSwitch& getMuteIndicator() noexcept { return muteIndicator; }
    TabbedContainerComponent& getPages() noexcept { return pages; }
    SimpleFilmstripToggleButton& getPageButton (PageButton which) noexcept { return *pageButtons[(size_t) which]; }
    juce::ImageComponent& getLogo() noexcept { return logo; }
    HeaderStrip& getHeaderStrip() noexcept { return headerStrip; }
    VersionComponent& getVersion() noexcept { return version; }
    FileDialogs& getFileDialogs() noexcept { return *fileDialogs; }

private:
    void presetPanelChanged (PresetPanelComponent& panel) override;
    std::unique_ptr<SimpleFilmstripToggleButton> makePageButton (PageButton which);
    void selectPage (PageButton which);

    MainProcessor& mainProcessor;
    // Declared first: every child may draw with it until the end.
    HeaderLookAndFeel lookAndFeel;
    juce::ComponentBoundsConstrainer constrainer;
    std::unique_ptr<FileDialogs> fileDialogs;
    PresetPanelComponent presetPanel;
    CompareAndUndoComponent compareAndUndo;
    AudioLevelComponent inputLevels;
    AudioLevelComponent outputLevels;
    OnOffToggleButton stereoSwitch;
    TabbedContainerComponent pages;
    // On every page while the tuner's mute silences the output.
    TunerMuteSwitch muteIndicator;
    HeaderStrip headerStrip;
    VersionComponent version;
    std::array<juce::Image, numPageButtons> pageButtonImages;
    std::array<std::unique_ptr<SimpleFilmstripToggleButton>, numPageButtons> pageButtons;
    juce::ImageComponent logo;
    juce::TooltipWindow tooltips { this, tooltipDelayMilliseconds };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainEditor)
};
} // namespace Gui
