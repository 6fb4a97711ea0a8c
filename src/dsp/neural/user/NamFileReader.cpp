#include "NamFileReader.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "ModelFileChecks.h"

// The .nam format as its public description gives it: a JSON object with
// "version", "architecture", "config", a flat list "weights" and optionally
// "sample_rate" and "metadata". Where the description leaves a detail open
// the plain reading is taken, and said where it is used.
namespace Vantor::UserModels
{
namespace
{
using nlohmann::json;
using namespace FileChecks;

constexpr int maximumLayerArrays = 8;
constexpr int maximumLayersPerArray = 64;
constexpr int maximumChannels = 128;
constexpr int maximumKernelTaps = 32;
constexpr int maximumDilationSamples = 32768;
constexpr int maximumLstmLayers = 8;
constexpr int maximumLstmUnits = 512;
constexpr size_t maximumWeights = 4 * 1024 * 1024;
// The layers' histories together: 64 MB of floats.
constexpr size_t maximumHistoryFloats = 16 * 1024 * 1024;

// "0.5.4" -> 0, 5; false when the text is not of that form.
bool parseVersion (const std::string& text, int& major, int& minor)
{
    int patch = 0;
    char extra = 0;
    return std::sscanf (text.c_str(), "%d.%d.%d%c", &major, &minor, &patch, &extra) == 3 && major >= 0 && minor >= 0;
}

// The activations a first-generation file names, by PyTorch's class names.
// "Fasttanh" asks a player for its own approximation of tanh; tanh itself is
// computed here, which that approximation stands for.
bool parseActivation (const json& value, Activation& activation)
{
    static const std::map<std::string, Activation> names {
        { "Tanh", Activation::tanh },         { "Fasttanh", Activation::tanh },   { "Hardtanh", Activation::hardTanh },
        { "ReLU", Activation::relu },         { "LeakyReLU", Activation::leakyRelu }, { "Sigmoid", Activation::sigmoid },
        { "SiLU", Activation::silu },         { "Hardswish", Activation::hardSwish }, { "Softsign", Activation::softsign }
    };
    if (! value.is_string())
        return false;
    const auto found = names.find (value.get<std::string>());
    if (found == names.end())
        return false;
    activation = found->second;
    return true;
}

bool onlyKnownKeys (const json& object, std::initializer_list<const char*> known, std::string& error,
                    const std::string& where)
{
    for (const auto& item : object.items())
        if (std::none_of (known.begin(), known.end(), [&] (const char* key) { return item.key() == key; }))
        {
            error = where + "\"" + quote (item.key()) + "\" is not a setting of first-generation files";
            return false;
        }
    return true;
}

bool readLayerArray (const json& config, int index, WaveNetLayerArrayShape& shape, std::string& error)
{
    const auto where = "layer array " + std::to_string (index + 1) + ": ";
    if (! config.is_object())
    {
        error = where + "is not an object";
        return false;
    }
    if (! onlyKnownKeys (config, { "input_size", "condition_size", "head_size", "channels", "kernel_size", "dilations",
                                   "activation", "gated", "head_bias" },
                         error, where))
        return false;

    if (! (readCount (config, "input_size", 1, maximumChannels, shape.inputSize, error, where)
           && readCount (config, "condition_size", 1, maximumChannels, shape.conditionSize, error, where)
           && readCount (config, "head_size", 1, maximumChannels, shape.headSize, error, where)
           && readCount (config, "channels", 1, maximumChannels, shape.channels, error, where)
           && readCount (config, "kernel_size", 1, maximumKernelTaps, shape.kernelSize, error, where)
           && readFlag (config, "gated", false, shape.gated, error, where)
           && readFlag (config, "head_bias", false, shape.headBias, error, where)))
        return false;

    const auto activation = config.find ("activation");
    if (activation == config.end())
    {
        error = where + "\"activation\" is missing";
        return false;
    }
    if (! parseActivation (*activation, shape.activation))
    {
        error = where + "activation " + quote (*activation) + " is not supported";
        return false;
    }

    const auto dilations = config.find ("dilations");
    if (dilations == config.end() || ! dilations->is_array() || dilations->empty()
        || dilations->size() > (size_t) maximumLayersPerArray)
    {
        error = where + "\"dilations\" must list 1 to " + std::to_string (maximumLayersPerArray) + " layers";
        return false;
    }
    shape.dilations.clear();
    for (const auto& dilation : *dilations)
    {
        int value = 0;
        if (! readCount (json { { "dilation", dilation } }, "dilation", 1, maximumDilationSamples, value, error, where))
            return false;
        shape.dilations.push_back (value);
    }
    return true;
}

// The arrays must chain: the first takes the mono input, each later one the
// channels of the array before as its input and that array's head as the
// start of its own head sum; the condition is always the mono input, and the
// last head is the one output.
bool checkChaining (const std::vector<WaveNetLayerArrayShape>& arrays, std::string& error)
{
    for (size_t i = 0; i < arrays.size(); ++i)
    {
        const auto where = "layer array " + std::to_string (i + 1) + ": ";
        const auto& shape = arrays[i];
        if (shape.conditionSize != 1)
        {
            error = where + "\"condition_size\" must be 1 (the condition is the mono input)";
            return false;
        }
        const int expectedInput = i == 0 ? 1 : arrays[i - 1].channels;
        if (shape.inputSize != expectedInput)
        {
            error = where + "\"input_size\" is " + std::to_string (shape.inputSize) + " where "
                    + (i == 0 ? std::string ("the mono input gives 1") : "the array before has " + std::to_string (expectedInput) + " channels");
            return false;
        }
        if (i > 0 && arrays[i - 1].headSize != shape.channels)
        {
            error = where + "has " + std::to_string (shape.channels) + " channels where the head of the array before has "
                    + std::to_string (arrays[i - 1].headSize);
            return false;
        }
    }
    if (arrays.back().headSize != 1)
    {
        error = "the last layer array's \"head_size\" must be 1 (one output)";
        return false;
    }
    return true;
}

size_t historyFloats (const std::vector<WaveNetLayerArrayShape>& arrays)
{
    size_t longest = 0, rows = 0;
    for (const auto& shape : arrays)
        for (const int dilation : shape.dilations)
        {
            longest = std::max (longest, (size_t) (shape.kernelSize - 1) * (size_t) dilation);
            rows += (size_t) shape.channels;
        }
    return rows * (longest + std::max (4 * longest, (size_t) (16 * WaveNetModel::chunkFrames)));
}

std::string countMismatch (size_t found, size_t expected)
{
    return "the file has " + std::to_string (found) + " weights where its config needs " + std::to_string (expected);
}

bool readWeights (const json& document, size_t expected, std::vector<float>& weights, std::string& error)
{
    const auto& list = document.at ("weights");
    if (list.size() != expected)
    {
        error = countMismatch (list.size(), expected);
        return false;
    }
    weights.reserve (expected);
    return appendNumbers (list, weights, error, "\"weights\"");
}

ModelLoadResult readWaveNet (const json& document, const json& config, ModelInfo info, KernelChoice kernel)
{
    std::string error;
    if (! onlyKnownKeys (config, { "layers", "head", "head_scale" }, error, "config: "))
        return ModelLoadResult::failure (error);
    // A separate head after the arrays is part of the family's code but in
    // no first-generation size; without a description of it, it is refused.
    if (config.contains ("head") && ! config.at ("head").is_null())
        return ModelLoadResult::failure ("a head after the layer arrays is not supported");

    const auto layers = config.find ("layers");
    if (layers == config.end() || ! layers->is_array() || layers->empty() || layers->size() > (size_t) maximumLayerArrays)
        return ModelLoadResult::failure ("config \"layers\" must list 1 to " + std::to_string (maximumLayerArrays)
                                         + " layer arrays");

    std::vector<WaveNetLayerArrayShape> arrays (layers->size());
    for (size_t i = 0; i < arrays.size(); ++i)
        if (! readLayerArray ((*layers)[i], (int) i, arrays[i], error))
            return ModelLoadResult::failure (error);
    if (! checkChaining (arrays, error))
        return ModelLoadResult::failure (error);

    const auto expected = countWaveNetWeights (arrays);
    if (expected > maximumWeights)
        return ModelLoadResult::failure ("the config asks for " + std::to_string (expected) + " weights, more than the "
                                         + std::to_string (maximumWeights) + " a model may have");
    if (historyFloats (arrays) > maximumHistoryFloats)
        return ModelLoadResult::failure ("the config's layers would need more than 64 MB of history");

    std::vector<float> weights;
    if (! readWeights (document, expected, weights, error))
        return ModelLoadResult::failure (error);

    info.kind = ModelInfo::Kind::namWaveNet;
    return { std::make_unique<UserModel> (std::move (info), std::make_unique<WaveNetModel> (std::move (arrays), weights, kernel)), {} };
}

// The weights of an LSTM as the exporter's description lists them: per layer
// the input and recurrent matrices side by side ([4 * hidden][input + hidden],
// row by row, gates in PyTorch's order input, forget, candidate, output), the
// one summed bias [4 * hidden], then the layer's initial hidden and cell
// state; after the layers the dense head's weights [hidden] and its bias.
// Plain reading: the output is the head alone, without a skip from the input.
ModelLoadResult readLstm (const json& document, const json& config, ModelInfo info, KernelChoice kernel)
{
    std::string error;
    int inputSize = 0, hiddenSize = 0, layerCount = 0;
    const int one = 1;
    if (! (onlyKnownKeys (config, { "input_size", "hidden_size", "num_layers" }, error, "config: ")
           && readCount (config, "input_size", 1, 1, inputSize, error, "config: ", &one)
           && readCount (config, "hidden_size", 1, maximumLstmUnits, hiddenSize, error, "config: ")
           && readCount (config, "num_layers", 1, maximumLstmLayers, layerCount, error, "config: ")))
        return ModelLoadResult::failure (error);

    const auto h = (size_t) hiddenSize;
    size_t expected = h + 1;
    for (int layer = 0; layer < layerCount; ++layer)
        expected += 4 * h * ((layer == 0 ? (size_t) inputSize : h) + h) + 4 * h + 2 * h;

    std::vector<float> weights;
    if (! readWeights (document, expected, weights, error))
        return ModelLoadResult::failure (error);

    LstmWeights network;
    auto next = weights.begin();
    const auto take = [&] (std::vector<float>& destination, size_t count)
    {
        destination.assign (next, next + (std::ptrdiff_t) count);
        next += (std::ptrdiff_t) count;
    };
    for (int index = 0; index < layerCount; ++index)
    {
        LstmLayerWeights layer;
        layer.inputSize = index == 0 ? inputSize : hiddenSize;
        layer.hiddenSize = hiddenSize;
        const auto in = (size_t) layer.inputSize;
        layer.inputWeights.resize (4 * h * in);
        layer.recurrentWeights.resize (4 * h * h);
        for (size_t row = 0; row < 4 * h; ++row)
        {
            std::copy (next, next + (std::ptrdiff_t) in, layer.inputWeights.begin() + (std::ptrdiff_t) (row * in));
            next += (std::ptrdiff_t) in;
            std::copy (next, next + (std::ptrdiff_t) h, layer.recurrentWeights.begin() + (std::ptrdiff_t) (row * h));
            next += (std::ptrdiff_t) h;
        }
        take (layer.bias, 4 * h);
        take (layer.initialHidden, h);
        take (layer.initialCell, h);
        network.layers.push_back (std::move (layer));
    }
    take (network.headWeights, h);
    network.headBias = *next;

    info.kind = ModelInfo::Kind::namLstm;
    return { std::make_unique<UserModel> (std::move (info), std::make_unique<LstmModel> (network, kernel)), {} };
}
} // namespace

ModelLoadResult readNamDocument (const json& document, KernelChoice kernel)
{
    const auto& architectureValue = document.at ("architecture");
    if (! architectureValue.is_string())
        return ModelLoadResult::failure ("\"architecture\" is not a name (it is " + quote (architectureValue) + ")");
    const auto architecture = architectureValue.get<std::string>();

    const auto versionValue = document.find ("version");
    if (versionValue == document.end() || ! versionValue->is_string())
        return ModelLoadResult::failure ("\"version\" is missing or not text");
    int major = 0, minor = 0;
    if (! parseVersion (versionValue->get<std::string>(), major, minor))
        return ModelLoadResult::failure ("\"version\" " + quote (*versionValue) + " is not of the form 0.5.4");

    if (architecture != "WaveNet" && architecture != "LSTM")
        return ModelLoadResult::failure ("this file's architecture " + quote (architecture) + " is not supported");
    // Each minor version before 1.0 may change what a file means; the first
    // generation is 0.5.x, and later ones add settings this reader does not know.
    if (major > 0 || minor > 5)
        return ModelLoadResult::failure ("this file's architecture " + architecture + " " + quote (*versionValue)
                                         + " is not supported (first-generation files, 0.5.x, are)");

    const auto config = document.find ("config");
    if (config == document.end() || ! config->is_object())
        return ModelLoadResult::failure ("\"config\" is missing or not an object");
    const auto weights = document.find ("weights");
    if (weights == document.end() || ! weights->is_array())
        return ModelLoadResult::failure ("\"weights\" is missing or not a list");

    ModelInfo info;
    info.version = versionValue->get<std::string>();
    std::string error;
    if (! readSampleRate (document, info.sampleRateHz, error))
        return ModelLoadResult::failure (error);
    readMetadata (document, info);

    return architecture == "WaveNet" ? readWaveNet (document, *config, std::move (info), kernel)
                                     : readLstm (document, *config, std::move (info), kernel);
}
} // namespace Vantor::UserModels
