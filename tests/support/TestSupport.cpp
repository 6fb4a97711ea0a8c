#include "TestSupport.h"

namespace TestSupport
{
std::unique_ptr<MainAudioProcessor> makePreparedProcessor (int inputChannels, int outputChannels,
                                                           double sampleRate, int blockSize)
{
    auto processor = std::make_unique<MainAudioProcessor>();
    const auto setFor = [] (int channels) { return juce::AudioChannelSet::canonicalChannelSet (channels); };
    const bool accepted = processor->setBusesLayout ({ { setFor (inputChannels) }, { setFor (outputChannels) } });
    EXPECT_TRUE (accepted);
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

void setParameter (MainProcessor& processor, const juce::String& parameterId, float value)
{
    auto* parameter = processor.getValueTreeState().getParameter (parameterId);
    if (parameter == nullptr)
    {
        ADD_FAILURE() << "no parameter " << parameterId;
        return;
    }
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    processor.markParametersChanged();
}

void switchOffStages (MainProcessor& processor)
{
    for (const auto* id : { "pedalsEnabled", "ampEnabled", "enabledEq", "irProcessingEnabled" })
        if (processor.getValueTreeState().getParameter (id) != nullptr)
            setParameter (processor, id, 0.0f);
}

void fillSine (juce::AudioBuffer<float>& buffer, int channel, double frequency, double sampleRate,
               float amplitude, int startSample)
{
    auto* samples = buffer.getWritePointer (channel);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        samples[i] = amplitude * (float) std::sin (2.0 * pi * frequency * (startSample + i) / sampleRate);
}

void settle (MainProcessor& processor, int channels, int blockSize, int blocks)
{
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < blocks; ++i)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
    }
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (channel, i)))
                return false;
    return true;
}

void setStateFromXml (MainProcessor& processor, const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

std::unique_ptr<juce::XmlElement> getStateAsXml (MainProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

TemporaryFolder::TemporaryFolder()
    : folder (juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                  .getChildFile ("tmp")
                  .getNonexistentChildFile ("case", {}, false))
{
    folder.createDirectory();
}

TemporaryFolder::~TemporaryFolder()
{
    folder.deleteRecursively();
}
} // namespace TestSupport
