#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Gui
{
// A rectangle on a component's design grid (the grid the artwork was drawn
// on); `scaledBy` places it on the component at its current size.
struct DesignRect
{
    float x, y, width, height;

    juce::Rectangle<int> scaledBy (float scaleX, float scaleY) const noexcept
    {
        return juce::Rectangle<float> (x * scaleX, y * scaleY, width * scaleX, height * scaleY).toNearestInt();
    }
};

struct RowPart
{
    juce::Component* component;
    float share;
};

// Lays the parts side by side across `area`, each taking its share of the
// width (shares add up to 1), with `gap` pixels between neighbours. A part
// without a component leaves its share empty.
void layOutRow (juce::Rectangle<int> area, std::initializer_list<RowPart> parts, int gap);
} // namespace Gui
