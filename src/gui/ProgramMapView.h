#pragma once

#include "processor/ProgramChangeMap.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MainProcessor;

namespace Gui
{
// Which preset each MIDI program change selects, and the channel listened
// to, shown and edited: one row per program (1 to 128) with a combo of the
// preset names ("In list order", which names the preset at that place in the
// menu, clears the entry), and a channel combo (Omni, 1 to 16) above them.
// A change is written to the settings file at once and handed to this
// instance's processor, which prepares its program table again; other
// instances keep the map they read until they are created again.
class ProgramMapView : public juce::Component
{
public:
    static constexpr const char* listOrderText = "In list order";
    static constexpr const char* omniText = "Omni";
    static constexpr int rowHeightPixels = 24;
    static constexpr int widthPixels = 360;
    static constexpr int visibleRows = 14;

    // The settings file is the user's (ProgramChangeMap::getDefaultFile) in
    // the editor; tests give a temporary one.
    ProgramMapView (MainProcessor& processor, const juce::File& settingsFile);
    ~ProgramMapView() override;

    // Program is 0 to 127, as in the MIDI message.
    juce::ComboBox& getPresetChoice (int program) { return *rows[(size_t) program]->choice; }
    juce::ComboBox& getChannelChoice() noexcept { return channelChoice; }

    void resized() override;

private:
    struct Row
    {
        juce::Label number;
        std::unique_ptr<juce::ComboBox> choice;
    };

    void fillRow (int program);
    void presetChosen (int program);
    void channelChosen();
    void apply();

    MainProcessor& processor;
    const juce::File settingsFile;
    ProgramChangeMap map;
    juce::StringArray presetNames;

    juce::Label channelLabel { {}, "Channel" };
    juce::ComboBox channelChoice;
    juce::Viewport viewport;
    juce::Component rowHolder;
    std::array<std::unique_ptr<Row>, ProgramChangeMap::numPrograms> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgramMapView)
};
} // namespace Gui
