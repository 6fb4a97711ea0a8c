#include "VantorModelReader.h"

#include "ModelFileChecks.h"

namespace Vantor::UserModels
{
namespace
{
using nlohmann::json;
using namespace FileChecks;

constexpr int maximumLayers = 8;
constexpr int maximumUnits = 512;
constexpr int largestInputSize = 2; // the audio sample and a knob

// Shape of a tensor of nested lists: rows x columns, or a flat list of
// length rows when columns is 0. Checked before a number is read.
bool hasShape (const json& tensor, size_t rows, size_t columns)
{
    if (! tensor.is_array() || tensor.size() != rows)
        return false;
    if (columns == 0)
        return true;
    for (const auto& row : tensor)
        if (! row.is_array() || row.size() != columns)
            return false;
    return true;
}

std::string shapeText (size_t rows, size_t columns)
{
    return columns == 0 ? "a list of " + std::to_string (rows) + " numbers"
                        : std::to_string (rows) + " rows of " + std::to_string (columns) + " numbers";
}

struct Tensor
{
    std::string key;
    size_t rows, columns;
    std::vector<float>* destination;
};

bool readTensors (const json& stateDict, std::vector<Tensor>& tensors, std::string& error)
{
    for (const auto& tensor : tensors)
    {
        const auto found = stateDict.find (tensor.key);
        if (found == stateDict.end())
        {
            error = "\"state_dict\" has no \"" + tensor.key + "\"";
            return false;
        }
        if (! hasShape (*found, tensor.rows, tensor.columns))
        {
            error = "\"" + tensor.key + "\" must be " + shapeText (tensor.rows, tensor.columns);
            return false;
        }
    }
    for (const auto& tensor : tensors)
    {
        const auto& value = stateDict.at (tensor.key);
        if (tensor.columns == 0)
        {
            if (! appendNumbers (value, *tensor.destination, error, "\"" + tensor.key + "\""))
                return false;
        }
        else
            for (const auto& row : value)
                if (! appendNumbers (row, *tensor.destination, error, "\"" + tensor.key + "\""))
                    return false;
    }
    return true;
}

// The hidden size a layer's recurrent matrix gives (its rows are 4 gates of
// hidden units, its columns the hidden units), or 0.
int hiddenSizeOf (const json& recurrent)
{
    if (! recurrent.is_array() || recurrent.empty() || recurrent.size() % 4 != 0)
        return 0;
    const auto units = recurrent.size() / 4;
    return units <= (size_t) maximumUnits ? (int) units : -1;
}
} // namespace

ModelLoadResult readVantorDocument (const json& document, KernelChoice kernel)
{
    const auto& stateDict = document.at ("state_dict");
    if (! stateDict.is_object())
        return ModelLoadResult::failure ("\"state_dict\" is not an object");

    const json empty = json::object();
    const auto modelDataFound = document.find ("model_data");
    const auto& modelData = modelDataFound != document.end() && modelDataFound->is_object() ? *modelDataFound : empty;

    std::string error;
    const auto unitType = modelData.find ("unit_type");
    if (unitType != modelData.end() && unitType->is_string() && unitType->get<std::string>() != "LSTM")
        return ModelLoadResult::failure ("unit type " + quote (*unitType) + " is not supported (LSTM is)");

    int layerCount = 0;
    const int oneLayer = 1;
    if (! readCount (modelData, "num_layers", 1, maximumLayers, layerCount, error, "\"model_data\": ", &oneLayer))
        return ModelLoadResult::failure (error);

    // The first layer's inputs: from the input matrix, checked against the
    // model's own description where it gives one.
    const auto firstInput = stateDict.find ("rec.weight_ih_l0");
    const int givenInputs = firstInput != stateDict.end() && firstInput->is_array() && ! firstInput->empty()
                                    && (*firstInput)[0].is_array()
                                ? (int) std::min ((*firstInput)[0].size(), (size_t) 1000)
                                : 0;
    int inputSize = 0;
    if (! readCount (modelData, "input_size", 1, 1000, inputSize, error, "\"model_data\": ", &givenInputs))
        return ModelLoadResult::failure (error);
    if (inputSize < 1 || inputSize > largestInputSize)
        return ModelLoadResult::failure ("the model takes " + std::to_string (inputSize)
                                         + " inputs; 1 (audio) or 2 (audio and knob) are supported");

    int skip = 1;
    if (! readCount (modelData, "skip", 0, 1, skip, error, "\"model_data\": ", &skip))
        return ModelLoadResult::failure (error);

    LstmWeights network;
    network.skip = skip == 1;
    std::vector<Tensor> tensors;
    network.layers.resize ((size_t) layerCount);
    int previousUnits = inputSize;
    for (int index = 0; index < layerCount; ++index)
    {
        const auto suffix = "_l" + std::to_string (index);
        const auto recurrent = stateDict.find ("rec.weight_hh" + suffix);
        const int units = recurrent == stateDict.end() ? 0 : hiddenSizeOf (*recurrent);
        if (units == 0)
            return ModelLoadResult::failure ("\"rec.weight_hh" + suffix + "\" is missing or not 4 gates of rows");
        if (units < 0)
            return ModelLoadResult::failure ("layer " + std::to_string (index + 1) + " has more than "
                                             + std::to_string (maximumUnits) + " hidden units");
        if (index == 0)
        {
            int declared = units;
            if (! readCount (modelData, "hidden_size", 1, maximumUnits, declared, error, "\"model_data\": ", &declared))
                return ModelLoadResult::failure (error);
            if (declared != units)
                return ModelLoadResult::failure ("\"model_data\" gives a hidden size of " + std::to_string (declared)
                                                 + " where the tensors hold " + std::to_string (units));
        }

        auto& layer = network.layers[(size_t) index];
        layer.inputSize = previousUnits;
        layer.hiddenSize = units;
        const auto rows = (size_t) (4 * units);
        layer.initialHidden.assign ((size_t) units, 0.0f);
        layer.initialCell.assign ((size_t) units, 0.0f);
        tensors.push_back ({ "rec.weight_ih" + suffix, rows, (size_t) previousUnits, &layer.inputWeights });
        tensors.push_back ({ "rec.weight_hh" + suffix, rows, (size_t) units, &layer.recurrentWeights });
        tensors.push_back ({ "rec.bias_ih" + suffix, rows, 0, &layer.bias });
        previousUnits = units;
    }

    std::vector<std::vector<float>> recurrentBiases ((size_t) layerCount);
    for (int index = 0; index < layerCount; ++index)
        tensors.push_back ({ "rec.bias_hh_l" + std::to_string (index), (size_t) (4 * network.layers[(size_t) index].hiddenSize),
                             0, &recurrentBiases[(size_t) index] });
    std::vector<float> headBias;
    tensors.push_back ({ "lin.weight", 1, (size_t) previousUnits, &network.headWeights });
    tensors.push_back ({ "lin.bias", 1, 0, &headBias });

    if (! readTensors (stateDict, tensors, error))
        return ModelLoadResult::failure (error);

    for (int index = 0; index < layerCount; ++index)
    {
        auto& bias = network.layers[(size_t) index].bias;
        for (size_t row = 0; row < bias.size(); ++row)
            bias[row] += recurrentBiases[(size_t) index][row];
    }
    network.headBias = headBias.front();

    ModelInfo info;
    info.kind = ModelInfo::Kind::vantorLstm;
    info.takesConditioning = inputSize == 2;
    // The rate may be given beside the tensors or in the model's description.
    if (! readSampleRate (document.contains ("sample_rate") ? document : modelData, info.sampleRateHz, error))
        return ModelLoadResult::failure (error);
    readMetadata (document, info);

    return { std::make_unique<UserModel> (std::move (info), std::make_unique<LstmModel> (network, kernel)), {} };
}
} // namespace Vantor::UserModels
