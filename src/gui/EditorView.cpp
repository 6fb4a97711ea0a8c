#include "EditorView.h"

namespace Gui::EditorView
{
namespace
{
// The names stored, so a reordering of the buttons cannot change the page.
constexpr std::array<const char*, MainEditor::numPageButtons> pageNames { "pedals", "amp", "eq", "cabinet" };
} // namespace

void store (MainEditor& editor, juce::PropertySet& settings)
{
    settings.setValue (widthKey, editor.getWidth());
    settings.setValue (heightKey, editor.getHeight());
    settings.setValue (pageKey, pageNames[(size_t) editor.getShownPage()]);
}

void restore (MainEditor& editor, const juce::PropertySet& settings)
{
    const auto width = settings.getIntValue (widthKey, 0);
    const auto height = settings.getIntValue (heightKey, 0);
    if (width > 0 && height > 0)
    {
        // Within the editor's limits and of its shape, whatever the file says.
        const auto clampedWidth = juce::jlimit (MainEditor::minimumWidth, MainEditor::maximumWidth, width);
        editor.setSize (clampedWidth, juce::roundToInt ((double) clampedWidth / MainEditor::aspectRatio));
    }

    const auto page = settings.getValue (pageKey);
    for (size_t i = 0; i < pageNames.size(); ++i)
        if (page == pageNames[i])
            editor.showPage ((MainEditor::PageButton) i);
}
} // namespace Gui::EditorView
