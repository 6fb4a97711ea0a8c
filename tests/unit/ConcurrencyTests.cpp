// The audio thread keeps running while the message thread does everything a
// user and a host do meanwhile: opening and closing the editor, loading
// presets, restoring state, moving parameters. Run under ThreadSanitizer by
// `make test-tsan`; in the ordinary build it checks the audio stays finite.
#include <atomic>
#include <thread>

#include "support/TestSupport.h"
#include "unit/GuiTestHelpers.h"

TEST (Concurrency, AudioRunsWhileEditorPresetsAndStateChange)
{
    auto processor = TestSupport::makePreparedProcessor (2, 2, 44100.0, 256);
    std::atomic<bool> running { true }, finite { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int block = 0; running.load(); ++block)
        {
            for (int channel = 0; channel < 2; ++channel)
                TestSupport::fillSine (buffer, channel, 110.0, 44100.0, block % 8 < 4 ? 0.5f : 0.0f, block * 256);
            processor->processBlock (buffer, midi);
            if (! TestSupport::allFinite (buffer))
                finite.store (false);
            blocks.fetch_add (1);
        }
    });

    auto& presets = processor->getPresetManager();
    const auto names = presets.getAllPresets();
    juce::Random random (11);

    for (int round = 0; round < 12; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        GuiTest::runPendingMessages();

        presets.loadPreset (names[round % names.size()]);
        GuiTest::runPendingMessages();

        juce::MemoryBlock state;
        processor->getStateInformation (state);
        processor->setStateInformation (state.getData(), (int) state.getSize());

        for (auto* parameter : processor->getParameters())
            if (random.nextInt (8) == 0 && parameter != processor->getParameters()[0])
                parameter->setValueNotifyingHost (random.nextFloat());

        // Let the audio thread get through a few blocks with the editor open.
        for (const auto target = blocks.load() + 8; blocks.load() < target;)
        {
            GuiTest::runPendingMessages();
            juce::Thread::sleep (1);
        }
        editor.reset();
    }

    running.store (false);
    audio.join();
    EXPECT_TRUE (finite.load());
    EXPECT_GT (blocks.load(), 12 * 8);
}
