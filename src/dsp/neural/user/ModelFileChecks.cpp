#include "ModelFileChecks.h"

#include <cmath>
#include <limits>

namespace Vantor::UserModels::FileChecks
{
namespace
{
constexpr size_t longestQuoteCharacters = 40;
} // namespace

std::string quote (const nlohmann::json& value)
{
    // A list or object is named, not printed: printing recurses, and a
    // hostile file may nest a million deep.
    if (value.is_array())
        return "a list";
    if (value.is_object())
        return "an object";
    std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    for (auto& character : text)
        if ((unsigned char) character < 0x20)
            character = ' ';
    if (text.size() > longestQuoteCharacters)
        text = text.substr (0, longestQuoteCharacters) + "...";
    return text;
}

bool readCount (const nlohmann::json& object, const char* key, int minimum, int maximum, int& value,
                std::string& error, const std::string& where, const int* fallback)
{
    const auto found = object.find (key);
    if (found == object.end() || found->is_null())
    {
        if (fallback != nullptr)
        {
            value = *fallback;
            return true;
        }
        error = where + "\"" + key + "\" is missing";
        return false;
    }

    const auto range = std::to_string (minimum) + " to " + std::to_string (maximum);
    const bool whole = found->is_number_integer()
                       || (found->is_number_float() && std::isfinite (found->get<double>())
                           && std::floor (found->get<double>()) == found->get<double>());
    const double number = found->is_number() ? found->get<double>() : 0.0;
    if (! whole || number < minimum || number > maximum)
    {
        error = where + "\"" + key + "\" must be a whole number from " + range + " (it is " + quote (*found) + ")";
        return false;
    }
    value = (int) number;
    return true;
}

bool readFlag (const nlohmann::json& object, const char* key, bool fallback, bool& value, std::string& error,
               const std::string& where)
{
    const auto found = object.find (key);
    if (found == object.end() || found->is_null())
    {
        value = fallback;
        return true;
    }
    if (! found->is_boolean())
    {
        error = where + "\"" + key + "\" must be true or false (it is " + quote (*found) + ")";
        return false;
    }
    value = found->get<bool>();
    return true;
}

bool appendNumbers (const nlohmann::json& array, std::vector<float>& values, std::string& error, const std::string& what)
{
    if (! array.is_array())
    {
        error = what + " is not a list of numbers";
        return false;
    }
    for (size_t i = 0; i < array.size(); ++i)
    {
        const auto& element = array[i];
        const double number = element.is_number() ? element.get<double>() : std::numeric_limits<double>::quiet_NaN();
        if (! element.is_number())
        {
            error = what + ": entry " + std::to_string (i) + " is not a number (it is " + quote (element) + ")";
            return false;
        }
        if (! std::isfinite (number) || std::abs (number) > std::numeric_limits<float>::max())
        {
            error = what + ": entry " + std::to_string (i) + " is not a finite single-precision number";
            return false;
        }
        values.push_back ((float) number);
    }
    return true;
}

bool readSampleRate (const nlohmann::json& object, double& rate, std::string& error)
{
    const auto found = object.find ("sample_rate");
    if (found == object.end() || found->is_null())
    {
        rate = defaultSampleRateHz;
        return true;
    }
    const double value = found->is_number() ? found->get<double>() : 0.0;
    if (! (value >= lowestSampleRateHz && value <= highestSampleRateHz))
    {
        error = "\"sample_rate\" must be a number from 8000 to 384000 Hz (it is " + quote (*found) + ")";
        return false;
    }
    rate = value;
    return true;
}

void readMetadata (const nlohmann::json& document, ModelInfo& info)
{
    const auto metadata = document.find ("metadata");
    if (metadata == document.end() || ! metadata->is_object())
        return;

    const auto text = [&] (const char* key, std::string& destination)
    {
        const auto found = metadata->find (key);
        if (found != metadata->end() && found->is_string())
            destination = found->get<std::string>();
    };
    const auto number = [&] (const char* key, std::optional<double>& destination)
    {
        const auto found = metadata->find (key);
        if (found != metadata->end() && found->is_number() && std::isfinite (found->get<double>()))
            destination = found->get<double>();
    };

    text ("name", info.name);
    text ("modeled_by", info.author);
    text ("gear_make", info.gearMake);
    text ("gear_model", info.gearModel);
    text ("gear_type", info.gearType);
    text ("tone_type", info.toneType);
    number ("loudness", info.loudnessDb);
    number ("input_level_dbu", info.inputLevelDbu);
    number ("output_level_dbu", info.outputLevelDbu);
}
} // namespace Vantor::UserModels::FileChecks
