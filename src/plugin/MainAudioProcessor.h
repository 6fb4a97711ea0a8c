#pragma once

#include "processor/MainProcessor.h"

// The processor the deliverables create: the engine plus its editor.
class MainAudioProcessor : public MainProcessor
{
public:
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
};
