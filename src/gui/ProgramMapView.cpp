#include "ProgramMapView.h"
#include "presets/PresetManager.h"
#include "processor/MainProcessor.h"

namespace Gui
{
namespace
{
// Item IDs of a row's combo: "In list order", then the presets in menu order,
// then a stored name no preset has any more (so the row shows what is stored).
constexpr int listOrderId = 1;
constexpr int firstPresetId = 2;
// The channel combo: Omni, then channels 1 to 16.
constexpr int omniId = 1;
} // namespace

ProgramMapView::ProgramMapView (MainProcessor& owner, const juce::File& file)
    : processor (owner), settingsFile (file), map (owner.getProgramChangeMap())
{
    for (const auto& name : processor.getPresetManager().getAllPresets())
        presetNames.add (name);

    addAndMakeVisible (channelLabel);
    channelChoice.addItem (omniText, omniId);
    for (int channel = 1; channel <= 16; ++channel)
        channelChoice.addItem (juce::String (channel), omniId + channel);
    channelChoice.setSelectedId (omniId + map.channel, juce::dontSendNotification);
    channelChoice.onChange = [this] { channelChosen(); };
    addAndMakeVisible (channelChoice);

    for (int program = 0; program < ProgramChangeMap::numPrograms; ++program)
    {
        auto row = std::make_unique<Row>();
        row->number.setText ("Program " + juce::String (program + 1), juce::dontSendNotification);
        row->choice = std::make_unique<juce::ComboBox>();
        rowHolder.addAndMakeVisible (row->number);
        rowHolder.addAndMakeVisible (*row->choice);
        rows[(size_t) program] = std::move (row);
        fillRow (program);
        rows[(size_t) program]->choice->onChange = [this, program] { presetChosen (program); };
    }

    viewport.setViewedComponent (&rowHolder, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);
    setSize (widthPixels, rowHeightPixels * (visibleRows + 1));
}

ProgramMapView::~ProgramMapView()
{
    viewport.setViewedComponent (nullptr, false);
}

void ProgramMapView::fillRow (int program)
{
    auto& choice = *rows[(size_t) program]->choice;
    choice.clear (juce::dontSendNotification);

    // "In list order" names what it selects, so the default reads as clearly as a choice.
    const auto inOrder = program < presetNames.size() ? presetNames[program] : juce::String();
    choice.addItem (juce::String (listOrderText) + (inOrder.isNotEmpty() ? " (" + inOrder + ")" : " (nothing)"),
                    listOrderId);
    for (int i = 0; i < presetNames.size(); ++i)
        if (presetNames[i].isNotEmpty() && presetNames[i] != Service::PresetManager::comingSoonEntry)
            choice.addItem (presetNames[i], firstPresetId + i);

    const auto& stored = map.presetNames[(size_t) program];
    if (stored.isEmpty())
        choice.setSelectedId (listOrderId, juce::dontSendNotification);
    else if (presetNames.contains (stored))
        choice.setSelectedId (firstPresetId + presetNames.indexOf (stored), juce::dontSendNotification);
    else
    {
        // A preset deleted or renamed since: it selects nothing until changed.
        const auto missingId = firstPresetId + presetNames.size();
        choice.addItem (stored + " (not found)", missingId);
        choice.setSelectedId (missingId, juce::dontSendNotification);
    }
}

void ProgramMapView::presetChosen (int program)
{
    const auto id = rows[(size_t) program]->choice->getSelectedId();
    const auto index = id - firstPresetId;
    if (id == listOrderId)
        map.presetNames[(size_t) program] = {};
    else if (juce::isPositiveAndBelow (index, presetNames.size()))
        map.presetNames[(size_t) program] = presetNames[index];
    else
        return; // the stored name that is not found: nothing changed
    apply();
}

void ProgramMapView::channelChosen()
{
    const auto id = channelChoice.getSelectedId();
    if (id < omniId)
        return;
    map.channel = id - omniId;
    apply();
}

void ProgramMapView::apply()
{
    map.write (settingsFile);
    processor.setProgramChangeMap (map);
}

void ProgramMapView::resized()
{
    auto area = getLocalBounds();
    auto top = area.removeFromTop (rowHeightPixels).reduced (2);
    channelLabel.setBounds (top.removeFromLeft (top.getWidth() / 3));
    channelChoice.setBounds (top);

    viewport.setBounds (area);
    const auto rowWidth = area.getWidth() - viewport.getScrollBarThickness();
    rowHolder.setSize (rowWidth, rowHeightPixels * ProgramChangeMap::numPrograms);
    for (int program = 0; program < ProgramChangeMap::numPrograms; ++program)
    {
        auto rowArea = juce::Rectangle<int> (0, program * rowHeightPixels, rowWidth, rowHeightPixels).reduced (2);
        rows[(size_t) program]->number.setBounds (rowArea.removeFromLeft (rowWidth / 3));
        rows[(size_t) program]->choice->setBounds (rowArea);
    }
}
} // namespace Gui
