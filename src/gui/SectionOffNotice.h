#pragma once

#include <functional>

#include <juce_audio_processors/juce_audio_processors.h>

namespace Gui
{
// A notice over a page whose whole section is switched off (the pedal board,
// the cabinet; right-click on the page button): it says so, and a click
// switches the section on. It also tells its page each time the switch
// changes, so the page can show its controls at rest.
class SectionOffNotice : public juce::TextButton
{
public:
    SectionOffNotice (juce::RangedAudioParameter& sectionSwitch, const juce::String& sectionName,
                      std::function<void (bool)> onSectionSwitched);

    bool isSectionOn() const noexcept { return sectionOn; }

private:
    std::function<void (bool)> onSectionSwitched;
    juce::ParameterAttachment attachment;
    bool sectionOn = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionOffNotice)
};
} // namespace Gui
