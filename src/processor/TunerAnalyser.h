#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

class TunerTap;

namespace Vantor
{
class PitchDetector;
}

// A detected note in equal temperament against a reference A4.
struct TunerReading
{
    bool hasNote = false;
    int noteIndex = 0; // 0 = C .. 11 = B
    int octave = 0;    // A4 is the reference pitch
    float cents = 0.0f; // -50 .. +50 from the nearest note
    float frequencyHz = 0.0f;

    // "C", "C#" .. "B"
    juce::String getNoteName() const;

    static TunerReading forFrequency (float frequencyHz, float referenceHz) noexcept;
};

// The editor's side of the tuner: takes what the audio thread copied since
// the last call and names the note of the newest input. Runs on the message
// thread (or any one thread at a time); never on the audio thread.
class TunerAnalyser
{
public:
    explicit TunerAnalyser (TunerTap& tap);
    ~TunerAnalyser();

    // Reads the FIFO and analyses; call at a steady 30 to 60 Hz.
    TunerReading update();
    // Empties the FIFO without analysing, for while nothing is shown.
    void skipPendingInput() noexcept;

private:
    void prepareFor (double sampleRate);

    TunerTap& tap;
    std::unique_ptr<Vantor::PitchDetector> detector;
    std::vector<float> scratch;
    double preparedRate = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TunerAnalyser)
};
