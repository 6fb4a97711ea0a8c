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
    saveDefaultItem,
    // Added to an item's id for a second target's items, in a submenu.
    secondTargetOffset = 100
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

void addLearnItems (juce::PopupMenu& menu, const MidiLearnMap& map, int target, int idOffset = 0)
{
    const auto assignment = map.findAssignment (target);
    if (map.getArmedTarget() == target)
        menu.addItem (idOffset + cancelItem, "Cancel MIDI learn");
    else
        menu.addItem (idOffset + learnItem, "Learn MIDI");
    if (assignment.has_value())
    {
        menu.addItem (idOffset + forgetItem, "Forget MIDI (" + MidiLearnMenu::describe (*assignment) + ")");
        if (map.getTargets()[(size_t) target].isSwitch)
        {
            menu.addItem (idOffset + followItem, "On from 64, off below", true,
                          assignment->mode == MidiLearnMap::Mode::switchAtThreshold);
            menu.addItem (idOffset + pressItem, "Each press switches", true,
                          assignment->mode == MidiLearnMap::Mode::switchEachPress);
        }
    }
    if (idOffset == 0)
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

// A second target gets its learn items in a submenu of that name.
struct SecondTarget
{
    int target = -1;
    juce::String name;
};

bool showMenu (juce::Component& control, MidiLearnOutline& outline, juce::AudioProcessorEditor* editor,
               MainProcessor* processor, int target, juce::AudioProcessorParameter* hostParameter,
               const SecondTarget& second = {})
{
    juce::PopupMenu menu;
    if (processor != nullptr && target >= 0)
        addLearnItems (menu, processor->getMidiLearn(), target);
    if (processor != nullptr && second.target >= 0)
    {
        juce::PopupMenu items;
        addLearnItems (items, processor->getMidiLearn(), second.target, secondTargetOffset);
        menu.addSubMenu (second.name, items);
    }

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
                        [safeControl, &outline, processor, target, secondTarget = second.target] (int result)
    {
        if (safeControl == nullptr || processor == nullptr)
            return;
        if (result > secondTargetOffset)
            runItem (result - secondTargetOffset, *processor, outline, secondTarget);
        else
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
    if (processor == nullptr)
        return false;
    // The whole plug-in's "Enabled" has no control of its own in the editor
    // (hosts show it as their bypass); the mute switches, which silence the
    // output too, offer to teach it.
    auto* enabled = processor->getMainParameters().pluginEnabled;
    const SecondTarget wholePlugin { enabled != nullptr ? processor->getMidiLearnTarget (*enabled) : -1, "Enabled (the whole plug-in)" };
    return showMenu (control, outline, editor, processor, processor->getTunerMuteMidiLearnTarget(), nullptr, wholePlugin);
}
} // namespace Gui
