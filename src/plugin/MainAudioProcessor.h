#pragma once

#include "processor/MainProcessor.h"

// The processor the deliverables create: the engine plus its editor.
class MainAudioProcessor : public MainProcessor, private juce::Timer
{
public:
    // How often the values MIDI controllers moved reach the host and the
    // editor, with or without the editor open.
    static constexpr int midiPublishHz = 30;

    MainAudioProcessor();
    ~MainAudioProcessor() override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

private:
    void timerCallback() override { publishMidiControlledValues(); }
};
