// Random automation at odd rates, layouts and block sizes: the processor must
// never crash and never produce a non-finite sample.
#include "support/TestSupport.h"

TEST (Stress, RandomAutomationRatesLayoutsAndBlockSizes)
{
    juce::Random random (2024);
    const double rates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 32000.0 };
    const int layouts[][2] = { { 1, 1 }, { 2, 2 }, { 1, 2 }, { 2, 1 } };

    for (int round = 0; round < 10; ++round)
    {
        const auto rate = rates[random.nextInt ((int) std::size (rates))];
        const auto& layout = layouts[random.nextInt ((int) std::size (layouts))];
        const auto maximumBlock = 1 + random.nextInt (4096);
        auto processor = TestSupport::makePreparedProcessor (layout[0], layout[1], rate, maximumBlock);
        const auto channels = juce::jmax (layout[0], layout[1]);
        juce::AudioBuffer<float> buffer (channels, 4096);
        juce::MidiBuffer midi;

        int processedSamples = 0;
        for (int block = 0; block < 30 && processedSamples < (int) rate; ++block)
        {
            if (random.nextInt (3) == 0)
            {
                for (auto* parameter : processor->getParameters())
                    if (random.nextInt (4) == 0)
                        parameter->setValueNotifyingHost (random.nextFloat());
                processor->markParametersChanged();
            }

            // Block sizes from 0 to 4096, sometimes beyond what was announced.
            const auto numSamples = random.nextInt (5) == 0 ? random.nextInt (4097) : random.nextInt (maximumBlock + 1);
            for (int channel = 0; channel < channels; ++channel)
                for (int i = 0; i < numSamples; ++i)
                    buffer.setSample (channel, i, (random.nextFloat() * 2.0f - 1.0f) * (random.nextInt (50) == 0 ? 8.0f : 0.7f));

            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, numSamples);
            processor->processBlock (view, midi);
            ASSERT_TRUE (TestSupport::allFinite (view)) << "rate " << rate << " block " << block << " of " << numSamples;
            processedSamples += numSamples;
        }

        if (random.nextBool())
            processor->reset();
    }
}
