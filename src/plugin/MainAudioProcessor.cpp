#include "MainAudioProcessor.h"
#include "gui/MainEditor.h"

MainAudioProcessor::MainAudioProcessor()
{
    startTimerHz (midiPublishHz);
}

MainAudioProcessor::~MainAudioProcessor()
{
    stopTimer();
}

juce::AudioProcessorEditor* MainAudioProcessor::createEditor()
{
    return new Gui::MainEditor (*this);
}

bool MainAudioProcessor::hasEditor() const
{
    return true;
}
