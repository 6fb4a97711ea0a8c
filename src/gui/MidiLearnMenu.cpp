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

namespace
{
juce::AudioProcessorEditor* editorOf (juce::Component& control)
{
    if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (&control))
        return editor;
    return control.findParentComponentOfClass<juce::AudioProcessorEditor>();
}

MainProcessor* processorOf (juce::AudioProcessorEditor* editor)
{
    return editor != nullptr ? dynamic_cast<MainProcessor*> (editor->getAudioProcessor()) : nullptr;
}

void addLearnItems (juce::PopupMenu& menu, const MidiLearnMap& map, int target)
{
    const auto assignment = map.findAssignment (target);
    if (map.getArmedTarget() == target)
        menu.addItem (cancelItem, "Cancel MIDI learn");
    else
        menu.addItem (learnItem, "Learn MIDI");
    if (assignment.has_value())
    {
        menu.addItem (forgetItem, "Forget MIDI (" + MidiLearnMenu::describe (*assignment) + ")");
        if (map.getTargets()[(size_t) target].isSwitch)
        {
            menu.addItem (followItem, "On from 64, off below", true, assignment->mode == MidiLearnMap::Mode::switchAtThreshold);
            menu.addItem (pressItem, "Each press switches", true, assignment->mode == MidiLearnMap::Mode::switchEachPress);
        }
    }
    menu.addItem (saveDefaultItem, "Save MIDI assignments as default");
}

void runItem (int result, MainProcessor& processor, MidiLearnOutline& outline, int target)
{
    auto& learn = processor.getMidiLearn();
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
        case saveDefaultItem: processor.saveMidiLearnAsDefault(); break;
        default: break;
    }
}

bool showMenu (juce::Component& control, MidiLearnOutline& outline, juce::AudioProcessorEditor* editor,
               MainProcessor* processor, int target, juce::AudioProcessorParameter* hostParameter)
{
    juce::PopupMenu menu;
    if (processor != nullptr && target >= 0)
        addLearnItems (menu, processor->getMidiLearn(), target);

    // The host's items run their own actions. The standalone program has no
    // host context.
    if (editor != nullptr && hostParameter != nullptr)
        if (auto* context = editor->getHostContext())
            if (auto hostMenu = context->getContextMenuForParameter (hostParameter))
            {
                menu.addSeparator();
                for (juce::PopupMenu::MenuItemIterator it (hostMenu->getEquivalentPopupMenu()); it.next();)
                    menu.addItem (it.getItem());
            }

    if (menu.getNumItems() == 0)
        return false;
    juce::Component::SafePointer<juce::Component> safeControl (&control);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&control).withMousePosition(),
                        [safeControl, &outline, processor, target] (int result)
    {
        if (safeControl != nullptr && processor != nullptr)
            runItem (result, *processor, outline, target);
    });
    return true;
}
} // namespace

bool MidiLearnMenu::showForParameter (juce::Component& control, MidiLearnOutline& outline,
                                      juce::AudioProcessorParameter& parameter, juce::AudioProcessorEditor* editor)
{
    if (editor == nullptr)
        editor = editorOf (control);
    auto* processor = processorOf (editor);
    const auto target = processor != nullptr ? processor->getMidiLearnTarget (parameter) : -1;
    return showMenu (control, outline, editor, processor, target, &parameter);
}

bool MidiLearnMenu::showForTunerMute (juce::Component& control, MidiLearnOutline& outline)
{
    auto* editor = editorOf (control);
    auto* processor = processorOf (editor);
    return processor != nullptr && showMenu (control, outline, editor, processor, processor->getTunerMuteMidiLearnTarget(), nullptr);
}
} // namespace Gui
