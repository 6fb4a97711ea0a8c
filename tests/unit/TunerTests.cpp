// The tuner: pitch detection against synthesized tones, note naming, the
// FIFO between the threads, and the processor's tap and mute.
#include <iostream>
#include <random>
#include <thread>

#include "dsp/PitchDetector.h"
#include "processor/TunerAnalyser.h"
#include "support/TestSupport.h"

namespace
{
constexpr double pi = TestSupport::pi;
constexpr double analysesPerSecond = 30.0;

enum class Wave { sine, pluck };

// A plucked string: harmonics falling off with their number and with the
// pluck position, the upper ones dying first, after a 2 ms attack.
float pluckSample (double frequency, double t)
{
    double sum = 0.0;
    for (int harmonic = 1; harmonic <= 40 && harmonic * frequency < 8000.0; ++harmonic)
        sum += std::sin (pi * harmonic * 0.18) / harmonic * std::exp (-t * harmonic * 0.5)
               * std::sin (2.0 * pi * harmonic * frequency * t + harmonic * 0.7);
    return (float) (0.1 * sum * std::exp (-t / 0.8) * (1.0 - std::exp (-t / 0.002)));
}

// `seconds` of the tone, with white noise at `snrDb` below it (none above 200).
std::vector<float> makeTone (Wave wave, double frequency, double sampleRate, double seconds, double snrDb = 1000.0)
{
    std::vector<float> samples ((size_t) (seconds * sampleRate));
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto t = (double) i / sampleRate;
        samples[i] = wave == Wave::sine ? (float) (0.3 * std::sin (2.0 * pi * frequency * t + 0.3)) : pluckSample (frequency, t);
    }

    if (snrDb < 200.0)
    {
        double power = 0.0;
        for (auto sample : samples)
            power += (double) sample * sample;
        const auto noiseRms = std::sqrt (power / (double) samples.size() / std::pow (10.0, snrDb / 10.0));
        std::mt19937 generator (17);
        std::normal_distribution<double> noise (0.0, noiseRms);
        for (auto& sample : samples)
            sample += (float) noise (generator);
    }
    return samples;
}

double frequencyOf (int midiNote, double cents, double referenceHz)
{
    return referenceHz * std::pow (2.0, (midiNote - 69) / 12.0 + cents / 1200.0);
}

// Feeds the detector as the editor does, one refresh worth at a time, and
// hands every estimate with the time since the start of `samples`.
template <typename Check>
void feedInRefreshes (Vantor::PitchDetector& detector, const std::vector<float>& samples, double sampleRate, Check&& check)
{
    const auto hop = (int) (sampleRate / analysesPerSecond);
    for (int start = 0; start + hop <= (int) samples.size(); start += hop)
    {
        detector.push (samples.data() + start, hop);
        check (detector.analyse(), (start + hop) / sampleRate);
    }
}

struct ToneCase
{
    const char* what;
    Wave wave;
    int midiNote;
    const char* name;
    int octave;
    double cents;
    double referenceHz;
    double sampleRate;
    double snrDb;
};

const ToneCase toneCases[] = {
    { "A4 sine", Wave::sine, 69, "A", 4, 0.0, 440.0, 48000.0, 1000.0 },
    { "drop-tuned low B sine", Wave::sine, 23, "B", 0, 0.0, 440.0, 44100.0, 1000.0 },
    { "low B pluck", Wave::pluck, 23, "B", 0, 3.0, 440.0, 48000.0, 1000.0 },
    { "low A pluck", Wave::pluck, 21, "A", 0, -4.0, 440.0, 96000.0, 1000.0 },
    { "drop-A guitar pluck", Wave::pluck, 33, "A", 1, 17.0, 440.0, 44100.0, 1000.0 },
    { "low E pluck", Wave::pluck, 40, "E", 2, 12.0, 440.0, 44100.0, 1000.0 },
    { "G3 pluck, A = 442", Wave::pluck, 55, "G", 3, -23.0, 442.0, 48000.0, 1000.0 },
    { "high E pluck, A = 435", Wave::pluck, 64, "E", 4, 40.0, 435.0, 96000.0, 1000.0 },
    { "C#5 sine, A = 450", Wave::sine, 73, "C#", 5, -31.0, 450.0, 88200.0, 1000.0 },
    { "1.3 kHz sine", Wave::sine, 88, "E", 6, -24.0, 440.0, 96000.0, 1000.0 },
    { "1.3 kHz pluck", Wave::pluck, 88, "E", 6, -24.0, 440.0, 44100.0, 1000.0 },
    { "A4 at A = 430", Wave::sine, 69, "A", 4, 0.0, 430.0, 48000.0, 1000.0 },
    { "low B sine in noise", Wave::sine, 23, "B", 0, -6.0, 440.0, 48000.0, 20.0 },
    { "low B pluck in noise", Wave::pluck, 23, "B", 0, 8.0, 440.0, 44100.0, 20.0 },
    { "D3 pluck in noise", Wave::pluck, 50, "D", 3, -45.0, 440.0, 48000.0, 20.0 },
    { "B5 sine in noise", Wave::sine, 83, "B", 5, 22.0, 440.0, 96000.0, 20.0 },
};
} // namespace

TEST (Tuner, NamesSteadyTonesWithinOneCent)
{
    double worstError = 0.0;
    for (const auto& c : toneCases)
    {
        Vantor::PitchDetector detector;
        detector.prepare (c.sampleRate);
        const auto frequency = frequencyOf (c.midiNote, c.cents, c.referenceHz);

        Vantor::PitchEstimate last;
        feedInRefreshes (detector, makeTone (c.wave, frequency, c.sampleRate, 0.6, c.snrDb), c.sampleRate,
                         [&] (Vantor::PitchEstimate estimate, double) { last = estimate; });

        const auto reading = TunerReading::forFrequency (last.frequencyHz, (float) c.referenceHz);
        ASSERT_TRUE (reading.hasNote) << c.what;
        EXPECT_EQ (reading.getNoteName(), c.name) << c.what;
        EXPECT_EQ (reading.octave, c.octave) << c.what;
        EXPECT_NEAR (reading.cents, c.cents, 1.0) << c.what;
        worstError = std::max (worstError, std::abs (reading.cents - c.cents));
    }
    std::cout << "worst error " << worstError << " cents\n";
}

TEST (Tuner, SettlesWithin150MillisecondsOfANewNote)
{
    constexpr double settleSeconds = 0.15;
    constexpr double leadSeconds = 0.3;

    enum class Before { silence, noise, otherNote };
    struct Case { Wave wave; int midiNote; double sampleRate; Before before; };

    for (const auto& c : { Case { Wave::sine, 23, 48000.0, Before::silence }, Case { Wave::pluck, 23, 44100.0, Before::noise },
                           Case { Wave::pluck, 40, 96000.0, Before::otherNote }, Case { Wave::pluck, 64, 48000.0, Before::silence },
                           Case { Wave::sine, 88, 44100.0, Before::otherNote } })
    {
        const auto frequency = frequencyOf (c.midiNote, 0.0, 440.0);
        std::vector<float> samples ((size_t) (leadSeconds * c.sampleRate), 0.0f);
        if (c.before == Before::otherNote)
            samples = makeTone (Wave::pluck, frequencyOf (c.midiNote + 1, 0.0, 440.0), c.sampleRate, leadSeconds);
        std::mt19937 generator (9);
        std::normal_distribution<float> noise (0.0f, 0.05f);
        if (c.before == Before::noise)
            for (auto& sample : samples)
                sample = noise (generator);
        // The onset falls between two analyses.
        samples.resize (samples.size() + (size_t) (c.sampleRate / analysesPerSecond / 3.0), 0.0f);
        const auto onsetSeconds = (double) samples.size() / c.sampleRate;
        const auto tone = makeTone (c.wave, frequency, c.sampleRate, 0.5);
        samples.insert (samples.end(), tone.begin(), tone.end());

        Vantor::PitchDetector detector;
        detector.prepare (c.sampleRate);
        double lastWrongSeconds = 0.0;
        feedInRefreshes (detector, samples, c.sampleRate, [&] (Vantor::PitchEstimate estimate, double seconds) {
            const auto reading = TunerReading::forFrequency (estimate.frequencyHz, 440.0f);
            const auto right = reading.hasNote && std::abs (reading.cents) <= 1.0f && reading.noteIndex == c.midiNote % 12;
            if (seconds > onsetSeconds && ! right)
                lastWrongSeconds = seconds - onsetSeconds;
        });
        EXPECT_LT (lastWrongSeconds, settleSeconds) << "note " << c.midiNote << " at " << c.sampleRate << " Hz";
    }
}

TEST (Tuner, NoNoteInSilenceNoiseOrBelowTheLevelFloor)
{
    struct Case { const char* what; float noiseRms; float toneAmplitude; float offset; double sampleRate; };

    for (const auto& c : { Case { "silence", 0.0f, 0.0f, 0.0f, 48000.0 }, Case { "loud noise", 0.3f, 0.0f, 0.0f, 44100.0 },
                           Case { "quiet noise", 0.003f, 0.0f, 0.0f, 96000.0 }, Case { "DC offset", 0.0f, 0.0f, 0.2f, 48000.0 },
                           Case { "tone below the floor", 0.0f, 0.0005f, 0.0f, 48000.0 } })
    {
        Vantor::PitchDetector detector;
        detector.prepare (c.sampleRate);
        std::mt19937 generator (5);
        std::normal_distribution<float> noise (0.0f, 1.0f);
        std::vector<float> samples ((size_t) (c.sampleRate * 3.0));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = c.noiseRms * noise (generator) + c.offset
                         + c.toneAmplitude * (float) std::sin (2.0 * pi * 220.0 * (double) i / c.sampleRate);

        int pitched = 0;
        feedInRefreshes (detector, samples, c.sampleRate,
                         [&] (Vantor::PitchEstimate estimate, double) { pitched += estimate.isPitched() ? 1 : 0; });
        EXPECT_EQ (pitched, 0) << c.what;
    }
}

TEST (Tuner, BadInputIsForgottenAndOddRatesStillWork)
{
    Vantor::PitchDetector unprepared;
    EXPECT_FALSE (unprepared.analyse().isPitched());

    // A host that reports no rate gets the common one rather than a crash.
    Vantor::PitchDetector detector;
    detector.prepare (0.0);
    EXPECT_EQ (detector.getAnalysisRate(), 11025.0);

    for (const auto sampleRate : { 22050.0, 32000.0, 192000.0 })
    {
        detector.prepare (sampleRate);
        auto samples = makeTone (Wave::sine, 110.0, sampleRate, 0.4);
        samples[100] = std::numeric_limits<float>::quiet_NaN();
        samples[200] = std::numeric_limits<float>::infinity();

        Vantor::PitchEstimate last;
        feedInRefreshes (detector, samples, sampleRate, [&] (Vantor::PitchEstimate estimate, double) { last = estimate; });
        EXPECT_NEAR (1200.0 * std::log2 (last.frequencyHz / 110.0), 0.0, 1.0) << sampleRate;
    }
}

TEST (Tuner, NamesNotesAgainstTheReference)
{
    struct Case { float frequencyHz, referenceHz; const char* name; int octave; float cents; };

    for (const auto& c : { Case { 440.0f, 440.0f, "A", 4, 0.0f }, Case { 261.6256f, 440.0f, "C", 4, 0.0f },
                           Case { 30.8677f, 440.0f, "B", 0, 0.0f }, Case { 466.1638f, 440.0f, "A#", 4, 0.0f },
                           Case { 440.0f, 430.0f, "A", 4, 39.8f }, Case { 440.0f, 450.0f, "A", 4, -38.9f },
                           Case { 254.0f, 440.0f, "B", 3, 48.8f }, Case { 16.3516f, 440.0f, "C", 0, 0.0f } })
    {
        const auto reading = TunerReading::forFrequency (c.frequencyHz, c.referenceHz);
        ASSERT_TRUE (reading.hasNote);
        EXPECT_EQ (reading.getNoteName(), c.name) << c.frequencyHz;
        EXPECT_EQ (reading.octave, c.octave) << c.frequencyHz;
        EXPECT_NEAR (reading.cents, c.cents, 0.1f) << c.frequencyHz;
    }

    for (const auto frequency : { 0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        EXPECT_FALSE (TunerReading::forFrequency (frequency, 440.0f).hasNote);
}

//==============================================================================
TEST (SampleFifo, KeepsOrderAcrossTheWrapAndDropsWhatDoesNotFit)
{
    Vantor::SampleFifo fifo (6);
    ASSERT_EQ (fifo.getCapacity(), 8u);

    const float first[] = { 1, 2, 3, 4, 5 };
    EXPECT_EQ (fifo.push (first, 5), 5u);
    float out[8] = {};
    EXPECT_EQ (fifo.pop (out, 3), 3u);
    EXPECT_EQ (out[2], 3.0f);

    // Six more reach past the end of the storage; only six places are free.
    const float second[] = { 6, 7, 8, 9, 10, 11, 12 };
    EXPECT_EQ (fifo.push (second, 7), 6u);
    EXPECT_EQ (fifo.pop (out, 8), 8u);
    const float expected[] = { 4, 5, 6, 7, 8, 9, 10, 11 };
    EXPECT_TRUE (std::equal (std::begin (expected), std::end (expected), out));

    fifo.push (first, 5);
    fifo.discardAll();
    EXPECT_EQ (fifo.getNumReady(), 0u);
    EXPECT_EQ (fifo.pop (out, 8), 0u);
}

// Named with the threaded tests, so the thread sanitizer run takes it too.
TEST (Concurrency, TunerFifoHandsOverEverySampleInOrder)
{
    Vantor::SampleFifo fifo (256);
    constexpr int total = 200000;

    std::thread writer ([&fifo] {
        float block[37];
        for (int next = 0; next < total;)
        {
            const auto count = std::min (37, total - next);
            for (int i = 0; i < count; ++i)
                block[i] = (float) (next + i);
            next += (int) fifo.push (block, (size_t) count);
        }
    });

    int expected = 0;
    bool inOrder = true;
    float block[64];
    while (expected < total)
        for (size_t i = 0, n = fifo.pop (block, 64); i < n; ++i)
            inOrder = inOrder && block[i] == (float) expected++;
    writer.join();
    EXPECT_TRUE (inOrder);
}

//==============================================================================
TEST (TunerTap, HearsTheTrimmedInputAndNamesItsNote)
{
    auto processor = TestSupport::makePreparedProcessor (2, 2, 48000.0, 512);
    TestSupport::settle (*processor, 2);
    auto& tap = processor->getTuner();
    TunerAnalyser analyser (tap);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    TestSupport::fillSine (buffer, 0, 82.41, 48000.0, 0.25f);
    buffer.clear (1, 0, 512);
    const auto input = buffer.getSample (0, 100);
    processor->processBlock (buffer, midi);

    float captured[512];
    ASSERT_EQ (tap.getInput().pop (captured, 512), 512u);
    // Default input trim is +3 dB.
    EXPECT_NEAR (captured[100], input * juce::Decibels::decibelsToGain (3.0f), 1e-5f);

    TunerReading reading;
    for (int block = 1; block < 40; ++block)
    {
        TestSupport::fillSine (buffer, 0, 82.41, 48000.0, 0.25f, block * 512);
        processor->processBlock (buffer, midi);
        if (block % 3 == 0)
            reading = analyser.update();
    }
    EXPECT_TRUE (reading.hasNote);
    EXPECT_EQ (reading.getNoteName() + juce::String (reading.octave), "E2");
    EXPECT_NEAR (reading.cents, 0.0f, 1.0f);
}

TEST (TunerTap, MuteRampsTheOutputDownAndBackWithoutAStep)
{
    constexpr double sampleRate = 48000.0;
    TunerTap tap;
    tap.prepare (sampleRate);
    const auto rampSamples = (int) (TunerTap::muteRampSeconds * sampleRate);

    juce::AudioBuffer<float> buffer (2, 2 * rampSamples);
    const auto run = [&] (bool muted) {
        tap.setMuted (muted);
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 1.0f, buffer.getNumSamples());
        tap.applyMute (juce::dsp::AudioBlock<float> (buffer));
    };

    run (true);
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto* samples = buffer.getReadPointer (channel);
        // A straight line down over the ramp time, then silence.
        EXPECT_NEAR (samples[rampSamples / 2], 0.5f, 0.01f);
        for (int i = 1; i < buffer.getNumSamples(); ++i)
            ASSERT_LE (std::abs (samples[i] - samples[i - 1]), 1.5f / (float) rampSamples) << i;
        EXPECT_EQ (samples[rampSamples + 1], 0.0f);
    }

    run (true);
    EXPECT_EQ (buffer.getMagnitude (0, buffer.getNumSamples()), 0.0f);

    run (false);
    EXPECT_NEAR (buffer.getSample (1, rampSamples / 4), 0.25f, 0.01f);
    EXPECT_EQ (buffer.getSample (1, buffer.getNumSamples() - 1), 1.0f);
}

TEST (TunerTap, MutedProcessorIsSilentAndTheReferenceIsNotStored)
{
    auto processor = TestSupport::makePreparedProcessor (2, 2, 48000.0, 512);
    TestSupport::switchOffStages (*processor);
    const auto stateBefore = TestSupport::getStateAsXml (*processor)->toString();

    auto& tap = processor->getTuner();
    tap.setMuted (true);
    tap.setReferencePitch (446.26f);
    EXPECT_FLOAT_EQ (tap.getReferencePitch(), 446.3f);
    tap.setReferencePitch (500.0f);
    EXPECT_FLOAT_EQ (tap.getReferencePitch(), TunerTap::highestReferenceHz);
    tap.setReferencePitch (std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (tap.getReferencePitch(), TunerTap::highestReferenceHz);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 6; ++block)
    {
        for (int channel = 0; channel < 2; ++channel)
            TestSupport::fillSine (buffer, channel, 220.0, 48000.0, 0.5f, block * 512);
        processor->processBlock (buffer, midi);
    }
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);

    tap.setMuted (false);
    for (int block = 0; block < 6; ++block)
    {
        for (int channel = 0; channel < 2; ++channel)
            TestSupport::fillSine (buffer, channel, 220.0, 48000.0, 0.5f, block * 512);
        processor->processBlock (buffer, midi);
    }
    EXPECT_GT (buffer.getMagnitude (0, 512), 0.1f);

    // Tuner settings are the session's, never the stored document's.
    EXPECT_EQ (TestSupport::getStateAsXml (*processor)->toString(), stateBefore);
}
