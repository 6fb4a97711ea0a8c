#pragma once

#include "AmpSceneComponent.h"
#include "CabinetSceneComponent.h"
#include "EqSceneComponent.h"
#include "PedalsSceneComponent.h"

class MainProcessor;

namespace Gui
{
// The four full-size pages. The tab bar of the base class is never shown:
// pages change only through the editor's page buttons.
class TabbedContainerComponent : public juce::TabbedComponent
{
public:
    enum PageIndex
    {
        ampPage = 0,
        pedalsPage = 1,
        eqPage = 2,
        cabinetPage = 3
    };

    TabbedContainerComponent (juce::AudioProcessorEditor& editor, MainProcessor& processor,
                              FileDialogs& fileDialogs);

    void resized() override;

    PedalsSceneComponent& getPedalsScene() noexcept { return pedals; }
    AmpSceneComponent& getAmpScene() noexcept { return amp; }
    EqSceneComponent& getEqScene() noexcept { return eq; }
    CabinetSceneComponent& getCabinetScene() noexcept { return cabinet; }

private:
    const juce::String pedalsName { "Pedals" };
    PedalsSceneComponent pedals;
    const juce::String ampName { "Amp" };
    AmpSceneComponent amp;
    const juce::String eqName { "EQ" };
    EqSceneComponent eq;
    const juce::String cabinetName { "Cabinet" };
    CabinetSceneComponent cabinet;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabbedContainerComponent)
};
} // namespace Gui
