#include "TunerAnalyser.h"
#include "TunerTap.h"
#include "dsp/PitchDetector.h"

namespace
{
constexpr size_t scratchSamples = 4096;
constexpr int a4NoteNumber = 69;
constexpr int notesPerOctave = 12;
} // namespace

juce::String TunerReading::getNoteName() const
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return names[juce::jlimit (0, notesPerOctave - 1, noteIndex)];
}

TunerReading TunerReading::forFrequency (float frequencyHz, float referenceHz) noexcept
{
    if (! (frequencyHz > 0.0f && referenceHz > 0.0f) || ! std::isfinite (frequencyHz))
        return {};

    const auto noteNumber = a4NoteNumber + notesPerOctave * std::log2 ((double) frequencyHz / referenceHz);
    const auto nearest = (int) std::lround (noteNumber);

    TunerReading reading;
    reading.hasNote = true;
    reading.noteIndex = ((nearest % notesPerOctave) + notesPerOctave) % notesPerOctave;
    reading.octave = (int) std::floor (nearest / (double) notesPerOctave) - 1;
    reading.cents = (float) (100.0 * (noteNumber - nearest));
    reading.frequencyHz = frequencyHz;
    return reading;
}

TunerAnalyser::TunerAnalyser (TunerTap& tapToRead)
    : tap (tapToRead), detector (std::make_unique<Vantor::PitchDetector>()), scratch (scratchSamples)
{
    // Whatever waited in the FIFO is from before anyone looked.
    tap.getInput().discardAll();
}

TunerAnalyser::~TunerAnalyser() = default;

void TunerAnalyser::prepareFor (double sampleRate)
{
    detector->prepare (sampleRate);
    preparedRate = sampleRate;
}

TunerReading TunerAnalyser::update()
{
    const auto sampleRate = tap.getSampleRate();
    if (! (sampleRate > 0.0))
    {
        skipPendingInput();
        return {};
    }

    // After a rate change the FIFO may still hold samples at the old rate;
    // they are a few milliseconds and only delay the first reading.
    if (sampleRate != preparedRate)
        prepareFor (sampleRate);

    auto& fifo = tap.getInput();
    for (auto count = fifo.pop (scratch.data(), scratch.size()); count > 0;
         count = fifo.pop (scratch.data(), scratch.size()))
        detector->push (scratch.data(), (int) count);

    const auto estimate = detector->analyse();
    if (! estimate.isPitched())
        return {};

    return TunerReading::forFrequency (estimate.frequencyHz, tap.getReferencePitch());
}

void TunerAnalyser::skipPendingInput() noexcept
{
    tap.getInput().discardAll();
    if (preparedRate > 0.0)
        detector->reset();
}
