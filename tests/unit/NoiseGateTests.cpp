// The noise gate: threshold from the amp's gate knob, the expansion law,
// per-sample notifications, and listener registration racing the audio thread.
#include "dsp/NoiseGate.h"
#include "support/AllocationCounter.h"
#include "support/TestSupport.h"

#include <thread>

namespace
{
using Gate = Vantor::NoiseGate<float>;

constexpr double sampleRate = 48000.0;

struct RecordingListener : Gate::Listener
{
    RecordingListener (int idToUse, std::vector<std::pair<int, bool>>& logToUse) : id (idToUse), log (logToUse) {}

    void gateStateChanged (Gate&, bool isClosed) override { log.emplace_back (id, isClosed); }

    int id;
    std::vector<std::pair<int, bool>>& log;
};

struct CountingListener : Gate::Listener
{
    void gateStateChanged (Gate&, bool) override { ++calls; }
    int calls = 0;
};

// The gate as the main processor configures it.
struct GateFixture : ::testing::Test
{
    void prepare (int channels, int blockSize, float thresholdDb)
    {
        gate.setAttack (10.0f);
        gate.setRelease (80.0f);
        gate.setRatio (4.0f);
        gate.setThreshold (thresholdDb);
        gate.prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) channels });
    }

    void process (juce::AudioBuffer<float>& buffer, bool bypassed = false)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        juce::dsp::ProcessContextReplacing<float> context (block);
        context.isBypassed = bypassed;
        gate.process (context);
    }

    Gate gate;
};

float decibelsOf (float gain) { return 20.0f * std::log10 (gain); }
} // namespace

TEST (NoiseGateThreshold, FollowsTheAmpGateKnobMirrored)
{
    struct Case { float knob, thresholdDb; };
    const Case cases[] = { { -40.0f, -40.0f }, { -80.0f, 0.0f }, { 0.0f, -80.0f }, { -10.0f, -70.0f } };

    auto processor = TestSupport::makePreparedProcessor (1, 1);
    for (const auto& c : cases)
    {
        TestSupport::setParameter (*processor, "gateThreshold", c.knob);
        TestSupport::settle (*processor, 1, 512, 1);
        EXPECT_FLOAT_EQ (processor->getNoiseGate().getThreshold(), c.thresholdDb) << "knob " << c.knob;
    }
}

TEST_F (GateFixture, SteadyLevelsBelowThresholdAreExpandedByTheRatio)
{
    // With ratio 4 every dB under the threshold costs three more.
    struct Case { float levelDb, expectedGainDb; };
    const Case cases[] = { { -30.0f, -30.0f }, { -25.0f, -15.0f }, { -21.0f, -3.0f }, { -10.0f, 0.0f }, { 0.0f, 0.0f } };
    constexpr float thresholdDb = -20.0f;

    for (const auto& c : cases)
    {
        prepare (1, 4800, thresholdDb);
        const auto level = juce::Decibels::decibelsToGain (c.levelDb);
        juce::AudioBuffer<float> buffer (1, 4800);

        for (int block = 0; block < 10; ++block) // one second of a steady level
        {
            juce::FloatVectorOperations::fill (buffer.getWritePointer (0), level, buffer.getNumSamples());
            process (buffer);
        }

        const auto gain = buffer.getSample (0, buffer.getNumSamples() - 1) / level;
        EXPECT_NEAR (decibelsOf (gain), c.expectedGainDb, 0.05f) << "level " << c.levelDb << " dB";
    }
}

TEST_F (GateFixture, SilenceClosesCompletely)
{
    prepare (1, 512, -80.0f);
    std::vector<std::pair<int, bool>> log;
    log.reserve (1024);
    RecordingListener listener (0, log);
    gate.addListener (&listener);

    juce::AudioBuffer<float> buffer (1, 512);
    buffer.clear();
    process (buffer);

    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
    ASSERT_EQ (log.size(), 512u);
    for (const auto& entry : log)
        EXPECT_TRUE (entry.second);

    gate.removeListener (&listener);
}

TEST_F (GateFixture, NotifiesEverySampleChannelByChannelNewestListenerFirst)
{
    constexpr int blockSize = 64;
    prepare (2, blockSize, -60.0f);

    std::vector<std::pair<int, bool>> log;
    log.reserve (4 * blockSize);
    RecordingListener first (1, log), second (2, log);
    gate.addListener (&first);
    gate.addListener (&second);

    // Left plays (open from its first sample), right is silent (closed).
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.5f, blockSize);
    buffer.clear (1, 0, blockSize);
    process (buffer);

    ASSERT_EQ (log.size(), (size_t) (2 * 2 * blockSize));
    for (int i = 0; i < 2 * blockSize; ++i)
    {
        const bool isClosed = i >= blockSize; // channel 0 first, then channel 1
        EXPECT_EQ (log[(size_t) (2 * i)], std::make_pair (2, isClosed)) << "notification " << i;
        EXPECT_EQ (log[(size_t) (2 * i + 1)], std::make_pair (1, isClosed)) << "notification " << i;
    }

    gate.removeListener (&first);
    gate.removeListener (&second);
}

TEST_F (GateFixture, BypassedGatePassesAudioAndStaysQuiet)
{
    prepare (2, 256, 0.0f); // would attenuate almost anything
    CountingListener listener;
    gate.addListener (&listener);

    juce::AudioBuffer<float> buffer (2, 256), original (2, 256);
    TestSupport::fillSine (buffer, 0, 220.0, sampleRate, 0.1f);
    TestSupport::fillSine (buffer, 1, 330.0, sampleRate, 0.1f);
    original.makeCopyOf (buffer);
    process (buffer, true);

    EXPECT_EQ (listener.calls, 0);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (channel, i), original.getSample (channel, i));

    gate.removeListener (&listener);
}

TEST_F (GateFixture, RegistrationIgnoresDuplicatesAndHasAFixedCapacity)
{
    prepare (1, 32, -40.0f);
    juce::AudioBuffer<float> buffer (1, 32);
    buffer.clear();

    CountingListener listener;
    EXPECT_TRUE (gate.addListener (&listener));
    EXPECT_TRUE (gate.addListener (&listener));
    process (buffer);
    EXPECT_EQ (listener.calls, 32);

    gate.removeListener (&listener);
    process (buffer);
    EXPECT_EQ (listener.calls, 32);

    std::vector<CountingListener> others ((size_t) Gate::maximumListeners + 1);
    for (int i = 0; i < Gate::maximumListeners; ++i)
        EXPECT_TRUE (gate.addListener (&others[(size_t) i]));
    EXPECT_FALSE (gate.addListener (&others.back()));
    EXPECT_FALSE (gate.addListener (nullptr));

    for (auto& other : others)
        gate.removeListener (&other);
}

TEST_F (GateFixture, ListenerMayRemoveItselfDuringNotification)
{
    struct SelfRemovingListener : Gate::Listener
    {
        void gateStateChanged (Gate& gate, bool) override
        {
            ++calls;
            gate.removeListener (this);
        }
        int calls = 0;
    };

    prepare (1, 128, -40.0f);
    SelfRemovingListener leaving;
    CountingListener staying;
    gate.addListener (&staying);
    gate.addListener (&leaving);

    juce::AudioBuffer<float> buffer (1, 128);
    buffer.clear();
    process (buffer);

    EXPECT_EQ (leaving.calls, 1);
    EXPECT_EQ (staying.calls, 128);
    gate.removeListener (&staying);
}

TEST_F (GateFixture, RegistrationFromAnotherThreadIsSafeWhileProcessing)
{
    // A listener is only ever called while registered: once removeListener has
    // returned, it may be destroyed. The audio side never allocates or waits.
    struct GuardedListener : Gate::Listener
    {
        void gateStateChanged (Gate&, bool) override
        {
            if (! registered.load())
                violations.fetch_add (1);
            calls.fetch_add (1);
        }
        std::atomic<bool> registered { false };
        std::atomic<int> violations { 0 };
        std::atomic<int> calls { 0 };
    };

    constexpr int blockSize = 64;
    prepare (2, blockSize, -40.0f);

    std::array<GuardedListener, 4> listeners;
    std::atomic<bool> audioRunning { true };
    std::atomic<int> blocksProcessed { 0 };

    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        size_t allocations = 0;
        for (int block = 0; audioRunning.load(); ++block)
        {
            TestSupport::fillSine (buffer, 0, 110.0, sampleRate, (block % 3) * 0.05f, block * blockSize);
            TestSupport::fillSine (buffer, 1, 220.0, sampleRate, 0.01f, block * blockSize);
            AllocationCounter::Scope scope;
            process (buffer);
            allocations += scope.allocations();
            blocksProcessed.fetch_add (1);
        }
        EXPECT_EQ (allocations, 0u);
    });

    juce::Random random (7);
    for (int round = 0; round < 3000; ++round)
    {
        auto& listener = listeners[(size_t) random.nextInt ((int) listeners.size())];
        if (listener.registered.load())
        {
            gate.removeListener (&listener);
            listener.registered.store (false);
        }
        else
        {
            listener.registered.store (true);
            gate.addListener (&listener);
        }
        if (round % 64 == 0)
            std::this_thread::yield();
    }

    // Let the audio side run a little with whatever is registered now.
    const auto target = blocksProcessed.load() + 20;
    while (blocksProcessed.load() < target)
        std::this_thread::yield();

    audioRunning.store (false);
    audioThread.join();

    int totalCalls = 0;
    for (auto& listener : listeners)
    {
        EXPECT_EQ (listener.violations.load(), 0);
        totalCalls += listener.calls.load();
        gate.removeListener (&listener);
    }
    EXPECT_GT (totalCalls, 0);
}

TEST (NoiseGateInProcessor, AmpSwitchBypassesTheGate)
{
    auto processor = TestSupport::makePreparedProcessor (2, 2, 48000.0, 256);
    CountingListener listener;
    processor->getNoiseGate().addListener (&listener);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    buffer.clear();
    processor->processBlock (buffer, midi);
    EXPECT_EQ (listener.calls, 2 * 256);

    TestSupport::setParameter (*processor, "ampEnabled", 0.0f);
    buffer.clear();
    processor->processBlock (buffer, midi);
    EXPECT_EQ (listener.calls, 2 * 256);

    processor->getNoiseGate().removeListener (&listener);
}
