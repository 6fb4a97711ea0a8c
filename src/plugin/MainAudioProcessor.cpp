#include "MainAudioProcessor.h"
#include "gui/MainEditor.h"

juce::AudioProcessorEditor* MainAudioProcessor::createEditor()
{
    return new Gui::MainEditor (*this);
}

bool MainAudioProcessor::hasEditor() const
{
    return true;
}
