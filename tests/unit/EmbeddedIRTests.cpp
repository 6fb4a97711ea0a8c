// The built-in cabinet responses are assets the cabinet trusts blindly: each
// must be where the lookup expects it, in the promised format, clean, and
// different enough from the others to be worth a menu entry.
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "BinaryData.h"
#include "stages/cabinet/ImpulseResponseProcessor.h"

#include <cmath>
#include <complex>

namespace
{
struct EmbeddedIR
{
    const char* resourceName;
    const char* fileName;
    double sampleRate;
    int frames;
    int bytes;
};

constexpr EmbeddedIR embeddedIRs[] = {
    { "WattAReign_wav", "WattAReign.wav", 44100.0, 18099, 55034 },
    { "AmpocalypseNow_wav", "AmpocalypseNow.wav", 44100.0, 16883, 51386 },
    { "AmpsolutelyFabulous_wav", "AmpsolutelyFabulous.wav", 44100.0, 18038, 54850 },
    { "CabinFever_wav", "Cab-inFever.wav", 44100.0, 18496, 56224 },
    { "CaboodleOfFun_wav", "Cab-oodleOfFun.wav", 44100.0, 16883, 51386 },
    { "FretNotMyFriend_wav", "FretNotMyFriend.wav", 44100.0, 17972, 54652 },
    { "GraveyardGiggles_wav", "GraveyardGiggles.wav", 44100.0, 18224, 55408 },
    { "MarshmallowMauler_wav", "MarshmallowMauler.wav", 44100.0, 16883, 51386 },
    { "OhmSweetOhm_wav", "OhmSweetOhm.wav", 44100.0, 18553, 56396 },
    { "PickOfTheLitter_wav", "PickOfTheLitter.wav", 44100.0, 16883, 51386 },
    { "SoundsLikeAPlan_wav", "SoundsLikeAPlan.wav", 44100.0, 18226, 55414 },
    { "StringsAndZings_wav", "StringsAndZings.wav", 44100.0, 16883, 51386 },
    { "StringsAttached_wav", "StringsAttached.wav", 44100.0, 18027, 54818 },
    { "StrummingShenanigans_wav", "StrummingShenanigans.wav", 44100.0, 18459, 56114 },
    { "ThroneRoomTones_wav", "ThroneRoomTones.wav", 44100.0, 18096, 55024 },
    { "TD_DT_Gonnojira_wav", "TD_DT_Gonnojira.wav", 48000.0, 10000, 30654 },
    { "TD_RH_BaldBeauty_wav", "TD_RH_BaldBeauty.wav", 48000.0, 7616, 22892 },
    { "BrascoChainsawBliss_wav", "BrascoChainsawBliss.wav", 48000.0, 6849, 20669 },
    { "KL_MIX_Modern_wav", "KL_MIX_Modern.wav", 48000.0, 10000, 30122 },
};

// 24-bit full scale is 1 - 2^-23; a response that reaches this was clipped.
constexpr float clippedPeak = 0.999f;

// The mean of a response is its DC gain spread over its length. A cabinet
// passes no DC, so a mean above this fraction of the peak means an offset
// crept in (a constant offset of even -60 dB relative to the peak fails).
constexpr double largestMeanToPeakRatio = 1.0e-3;

// Two responses count as the same cabinet when the shapes of their
// magnitude spectra (in dB, on a common frequency grid) correlate above
// this. A copy at another level with 24-bit noise added stays above 0.999
// (checked below), while responses of different cabinets, even when all of
// them share the broad guitar-speaker outline, differ in their resonances by
// several dB and stay clearly below.
constexpr double nearIdenticalSpectrumCorrelation = 0.995;

constexpr int spectrumPoints = 192;
constexpr double lowestFrequencyHz = 60.0;
constexpr double highestFrequencyHz = 16000.0;

juce::AudioBuffer<float> readEmbedded (const EmbeddedIR& entry, std::unique_ptr<juce::AudioFormatReader>& reader)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (entry.resourceName, size);
    juce::WavAudioFormat wav;
    reader.reset (wav.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));
    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

// Magnitudes in dB at log-spaced frequencies, computed directly so that
// responses at 44.1 and 48 kHz land on the same grid.
std::vector<double> spectrumInDecibels (const juce::AudioBuffer<float>& response, double sampleRate)
{
    std::vector<double> spectrum;
    const auto* samples = response.getReadPointer (0);
    for (int point = 0; point < spectrumPoints; ++point)
    {
        const auto frequency = lowestFrequencyHz * std::pow (highestFrequencyHz / lowestFrequencyHz, point / (spectrumPoints - 1.0));
        const auto step = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * frequency / sampleRate);
        std::complex<double> rotation (1.0, 0.0), sum (0.0, 0.0);
        for (int i = 0; i < response.getNumSamples(); ++i)
        {
            sum += rotation * (double) samples[i];
            rotation *= step;
        }
        spectrum.push_back (20.0 * std::log10 (std::abs (sum) + 1.0e-12));
    }
    return spectrum;
}

double correlation (const std::vector<double>& a, const std::vector<double>& b)
{
    const auto mean = [] (const std::vector<double>& v) { return std::accumulate (v.begin(), v.end(), 0.0) / (double) v.size(); };
    const auto meanA = mean (a), meanB = mean (b);
    double product = 0.0, energyA = 0.0, energyB = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        product += (a[i] - meanA) * (b[i] - meanB);
        energyA += (a[i] - meanA) * (a[i] - meanA);
        energyB += (b[i] - meanB) * (b[i] - meanB);
    }
    return product / std::sqrt (energyA * energyB);
}
} // namespace

TEST (EmbeddedIRs, EachIsAClean24BitMonoFileOfTheListedShape)
{
    for (const auto& entry : embeddedIRs)
    {
        SCOPED_TRACE (entry.fileName);

        int size = 0;
        ASSERT_NE (BinaryData::getNamedResource (entry.resourceName, size), nullptr);
        EXPECT_EQ (size, entry.bytes);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (entry.resourceName), entry.fileName);

        std::unique_ptr<juce::AudioFormatReader> reader;
        const auto response = readEmbedded (entry, reader);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 1u);
        EXPECT_EQ (reader->bitsPerSample, 24u);
        EXPECT_FALSE (reader->usesFloatingPointData);
        EXPECT_EQ (reader->sampleRate, entry.sampleRate);
        EXPECT_EQ (reader->lengthInSamples, entry.frames);

        const auto peak = response.getMagnitude (0, 0, response.getNumSamples());
        EXPECT_GT (peak, 0.01f) << "a silent response";
        EXPECT_LT (peak, clippedPeak);

        double sum = 0.0;
        for (int i = 0; i < response.getNumSamples(); ++i)
            sum += response.getSample (0, i);
        EXPECT_LT (std::abs (sum / response.getNumSamples()), largestMeanToPeakRatio * peak);
    }
}

TEST (EmbeddedIRs, TheCabinetFindsEveryBuiltInFileByItsSourceName)
{
    const auto fileNames = IRCatalogue::getFileNames();
    for (int i = 0; i < IRCatalogue::numBuiltIn; ++i)
    {
        int size = 0;
        EXPECT_NE (ImpulseResponseReader::findEmbeddedFile (fileNames[i], size), nullptr) << fileNames[i];
        EXPECT_GT (size, 0);
    }
}

TEST (EmbeddedIRs, NoTwoAreNearlyTheSame)
{
    std::vector<std::vector<double>> spectra;
    for (const auto& entry : embeddedIRs)
    {
        std::unique_ptr<juce::AudioFormatReader> reader;
        const auto response = readEmbedded (entry, reader);
        ASSERT_NE (reader, nullptr);
        spectra.push_back (spectrumInDecibels (response, entry.sampleRate));
    }

    // The measure does see a copy through a level change and added noise.
    {
        std::unique_ptr<juce::AudioFormatReader> reader;
        auto copy = readEmbedded (embeddedIRs[0], reader);
        juce::Random random (1);
        copy.applyGain (0.5f);
        for (int i = 0; i < copy.getNumSamples(); ++i)
            copy.addSample (0, i, (random.nextFloat() - 0.5f) / 8388608.0f);
        EXPECT_GT (correlation (spectra[0], spectrumInDecibels (copy, embeddedIRs[0].sampleRate)), 0.999);
    }

    double highest = -1.0;
    for (size_t a = 0; a < spectra.size(); ++a)
    {
        for (size_t b = a + 1; b < spectra.size(); ++b)
        {
            const auto similarity = correlation (spectra[a], spectra[b]);
            highest = std::max (highest, similarity);
            EXPECT_LT (similarity, nearIdenticalSpectrumCorrelation)
                << embeddedIRs[a].fileName << " and " << embeddedIRs[b].fileName;
        }
    }
    RecordProperty ("highestSpectrumCorrelation", juce::String (highest, 4).toStdString());
    std::printf ("highest spectrum correlation %.4f\n", highest);
}
