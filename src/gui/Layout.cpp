#include "Layout.h"

namespace Gui
{
void layOutRow (juce::Rectangle<int> area, std::initializer_list<RowPart> parts, int gap)
{
    const auto usable = (float) (area.getWidth() + gap);
    auto left = (float) area.getX();

    for (const auto& part : parts)
    {
        const auto right = left + part.share * usable;
        const auto x = juce::roundToInt (left);
        if (part.component != nullptr)
            part.component->setBounds (x, area.getY(), juce::jmax (0, juce::roundToInt (right) - gap - x), area.getHeight());
        left = right;
    }
}
} // namespace Gui
