#include "SectionOffNotice.h"

namespace Gui
{
SectionOffNotice::SectionOffNotice (juce::RangedAudioParameter& sectionSwitch, const juce::String& sectionName,
                                    std::function<void (bool)> onSwitched)
    : juce::TextButton (sectionName + " is off - click to switch it on"),
      onSectionSwitched (std::move (onSwitched)),
      attachment (sectionSwitch, [this] (float value)
                  {
                      sectionOn = value >= 0.5f;
                      setVisible (! sectionOn);
                      if (onSectionSwitched)
                          onSectionSwitched (sectionOn);
                  })
{
    setTooltip ("The " + sectionName.toLowerCase() + " (right-click on its page button) is off, so nothing on this "
                "page plays");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    onClick = [this] { attachment.setValueAsCompleteGesture (1.0f); };
    attachment.sendInitialUpdate();
}
} // namespace Gui
