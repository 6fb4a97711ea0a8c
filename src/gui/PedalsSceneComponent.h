#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "PedalModelButton.h"
#include "SectionOffNotice.h"
#include "TS808Component.h"
#include "TheHowlerComponent.h"
#include "TweakerComponent.h"

struct PedalsParameters;
class PedalsProcessor;

namespace Gui
{
// The "Pedals" page: the floor with the three stomp boxes, from left to right
// The Howler, the Faux-tin overdrive and the Tweaker EQ.
class PedalsSceneComponent : public juce::Component
{
public:
    PedalsSceneComponent (juce::AudioProcessorEditor& editor, const PedalsParameters& pedals, PedalsProcessor& board,
                          FileDialogs& fileDialogs);

    void resized() override;

    TweakerComponent& getTweaker() noexcept { return tweaker; }
    TS808Component& getTS808() noexcept { return ts808; }
    TheHowlerComponent& getHowler() noexcept { return howler; }
    PedalModelButton& getTS808Model() noexcept { return ts808Model; }
    // Shown while the board is off; a click switches the board on.
    SectionOffNotice& getBoardOffNotice() noexcept { return boardOffNotice; }

private:
    // While the board is off every pedal is silent: their lamps go dark and
    // their switches and knobs rest until the board is on again.
    void showBoardSwitchedOn (bool isOn);

    juce::ImageComponent background;
    TweakerComponent tweaker;
    TS808Component ts808;
    TheHowlerComponent howler;
    PedalModelButton ts808Model;
    SectionOffNotice boardOffNotice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PedalsSceneComponent)
};
} // namespace Gui
