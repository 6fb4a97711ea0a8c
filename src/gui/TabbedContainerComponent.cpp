#include "TabbedContainerComponent.h"
#include "processor/MainProcessor.h"

namespace Gui
{
TabbedContainerComponent::TabbedContainerComponent (juce::AudioProcessorEditor& editor, MainProcessor& processor,
                                                    FileDialogs& fileDialogs)
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop),
      pedals (editor, processor.getMainParameters().pedals, processor.getPedals(), fileDialogs),
      amp (processor, processor.getTuner(), editor, processor.getMainParameters().amp, fileDialogs),
      eq (editor, processor.getMainParameters().eq, processor.getTuner()),
      cabinet (processor.getCabinet(), editor, processor.getMainParameters().impulseResponse, fileDialogs)
{
    getTabbedButtonBar().setVisible (false);

    // The first tab added becomes the current one: the Amp page shows first.
    const juce::Colour tabColour (0xff000000);
    addTab (ampName, tabColour, &amp, false);
    addTab (pedalsName, tabColour, &pedals, false);
    addTab (eqName, tabColour, &eq, false);
    addTab (cabinetName, tabColour, &cabinet, false);
}

void TabbedContainerComponent::resized()
{
    for (int i = 0; i < getNumTabs(); ++i)
        if (auto* page = getTabContentComponent (i))
            page->setBounds (getLocalBounds());
}
} // namespace Gui
