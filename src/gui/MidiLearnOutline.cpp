#include "MidiLearnOutline.h"
#include "LookAndFeel.h"

namespace Gui
{
void MidiLearnOutline::watch (MidiLearnMap& mapToWatch, int targetToWatch)
{
    map = &mapToWatch;
    target = targetToWatch;
    timerCallback();
    startTimerHz (pollHz);
}

void MidiLearnOutline::timerCallback()
{
    const auto armed = map != nullptr && map->getArmedTarget() == target;
    if (! armed)
        stopTimer();
    if (armed != shown)
    {
        shown = armed;
        owner.repaint();
    }
}

void MidiLearnOutline::paint (juce::Graphics& g) const
{
    if (! shown)
        return;
    const auto bounds = owner.getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (juce::Colour (Palette::amber));
    g.drawRoundedRectangle (bounds, 4.0f, 2.0f);
    g.setFont (juce::jlimit (9.0f, 14.0f, bounds.getHeight() * 0.25f));
    g.drawText ("MIDI", bounds.reduced (3.0f), juce::Justification::topLeft, false);
}

} // namespace Gui
