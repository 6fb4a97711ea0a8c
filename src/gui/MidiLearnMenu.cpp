#include "MidiLearnMenu.h"
#include "processor/MainProcessor.h"

namespace Gui
{
namespace
{
enum ItemId
{
    learnItem = 1,
    cancelItem,
    forgetItem,
    followItem,
    pressItem,
    saveDefaultItem
};
} // namespace

//==============================================================================
juce::String MidiLearnMenu::describe (const MidiLearnMap::Assignment& assignment)
{
    const auto channel = assignment.channel == MidiLearnMap::omniChannel ? juce::String ("any channel")
                                                                          : "channel " + juce::String (assignment.channel);
    return "CC " + juce::String (assignment.controller) + ", " + channel;
}

MainProcessor* MidiLearnMenu::findProcessor (juce::Component& control)
{
    auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (&control);
    if (editor == nullptr)
        editor = control.findParentComponentOfClass<juce::AudioProcessorEditor>();
    return editor != nullptr ? dynamic_cast<MainProcessor*> (editor->getAudioProcessor()) : nullptr;
}

bool MidiLearnMenu::show (juce::Component& control, MidiLearnOutline& outline, int target,
                          juce::AudioProcessorParameter* hostParameter)
{
    auto* processor = findProcessor (control);
    if (processor == nullptr || target < 0)
        return false;
    auto& map = processor->getMidiLearn();
    const auto assignment = map.findAssignment (target);
    const auto isSwitch = map.getTargets()[(size_t) target].isSwitch;

    juce::PopupMenu menu;
    if (map.getArmedTarget() == target)
        menu.addItem (cancelItem, "Cancel MIDI learn");
    else
        menu.addItem (learnItem, "Learn MIDI");
    if (assignment.has_value())
    {
        menu.addItem (forgetItem, "Forget MIDI (" + describe (*assignment) + ")");
        if (isSwitch)
        {
            menu.addItem (followItem, "On from 64, off below", true, assignment->mode == MidiLearnMap::Mode::switchAtThreshold);
            menu.addItem (pressItem, "Each press switches", true, assignment->mode == MidiLearnMap::Mode::switchEachPress);
        }
    }
    menu.addItem (saveDefaultItem, "Save MIDI assignments as default");

    // The host's items run their own actions.
    if (hostParameter != nullptr)
        if (auto* editor = control.findParentComponentOfClass<juce::AudioProcessorEditor>())
            if (auto* context = editor->getHostContext())
                if (auto hostMenu = context->getContextMenuForParameter (hostParameter))
                {
                    menu.addSeparator();
                    for (juce::PopupMenu::MenuItemIterator it (hostMenu->getEquivalentPopupMenu()); it.next();)
                        menu.addItem (it.getItem());
                }

    juce::Component::SafePointer<juce::Component> safeControl (&control);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&control).withMousePosition(),
                        [safeControl, &outline, processor, target] (int result)
    {
        if (safeControl == nullptr)
            return;
        auto& learn = processor->getMidiLearn();
        const auto setMode = [&learn, target] (MidiLearnMap::Mode mode)
        {
            if (auto current = learn.findAssignment (target))
            {
                current->mode = mode;
                learn.assign (*current);
            }
        };
        switch (result)
        {
            case learnItem: learn.arm (target); outline.watch (learn, target); break;
            case cancelItem: learn.disarm(); break;
            case forgetItem: learn.forget (target); break;
            case followItem: setMode (MidiLearnMap::Mode::switchAtThreshold); break;
            case pressItem: setMode (MidiLearnMap::Mode::switchEachPress); break;
            case saveDefaultItem: processor->saveMidiLearnAsDefault(); break;
            default: break;
        }
    });
    return true;
}

bool MidiLearnMenu::showForParameter (juce::Component& control, MidiLearnOutline& outline,
                                      juce::AudioProcessorParameter& parameter)
{
    auto* processor = findProcessor (control);
    return processor != nullptr && show (control, outline, processor->getMidiLearnTarget (parameter), &parameter);
}

bool MidiLearnMenu::showForTunerMute (juce::Component& control, MidiLearnOutline& outline)
{
    auto* processor = findProcessor (control);
    return processor != nullptr && show (control, outline, processor->getTunerMuteMidiLearnTarget(), nullptr);
}
} // namespace Gui
