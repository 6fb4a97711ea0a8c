#pragma once

#include <memory>
#include <optional>
#include <string>

#include "LstmModel.h"
#include "WaveNetModel.h"

namespace Vantor::UserModels
{
// What a model file says about itself. The levels are the capture's own
// calibration: loudness in dB (the exporter's measure of its output), the
// interface levels in dBu that 0 dBFS stood for at its input and output.
struct ModelInfo
{
    enum class Kind
    {
        namWaveNet,
        namLstm,
        vantorLstm
    };

    Kind kind = Kind::namWaveNet;
    std::string version; // the .nam file's, empty for Vantor's own
    double sampleRateHz = 48000.0;
    bool takesConditioning = false; // a second input, driven by a knob

    std::string name, author, gearMake, gearModel, gearType, toneType;
    std::optional<double> loudnessDb, inputLevelDbu, outputLevelDbu;

    // Make and model as one line ("Fender Deluxe Reverb"), empty when neither is given.
    std::string gear() const;
    // "WaveNet", "LSTM" or "Vantor LSTM", for a status line.
    std::string architectureName() const;
};

// A loaded model, ready to run: made on a worker, handed to the audio thread,
// where process neither allocates nor locks.
class UserModel
{
public:
    UserModel (ModelInfo modelInfo, std::unique_ptr<WaveNetModel> network);
    UserModel (ModelInfo modelInfo, std::unique_ptr<LstmModel> network);

    // One mono block of any length at the model's rate; conditioning is the
    // knob input of a model that takes one, ignored otherwise.
    void process (const float* input, float* output, int count, float conditioning) noexcept;
    // Back to the state of a freshly loaded model.
    void reset() noexcept;

    // Another instance with the same weights and the same state, for a
    // second channel. Allocates: for the worker.
    std::unique_ptr<UserModel> clone() const;

    const ModelInfo& getInfo() const noexcept { return info; }
    KernelChoice getKernel() const noexcept;

private:
    ModelInfo info;
    std::unique_ptr<WaveNetModel> waveNet;
    std::unique_ptr<LstmModel> lstm;
};
} // namespace Vantor::UserModels
