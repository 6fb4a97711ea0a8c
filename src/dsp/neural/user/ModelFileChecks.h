#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "UserModel.h"

// What the two model readers share: checked reads of sizes and numbers that
// turn every fault into a one-line reason.
namespace Vantor::UserModels::FileChecks
{
constexpr double lowestSampleRateHz = 8000.0;
constexpr double highestSampleRateHz = 384000.0;
constexpr double defaultSampleRateHz = 48000.0;

// A value from the file, shortened and printable, for a message.
std::string quote (const nlohmann::json& value);

// object[key] as a whole number within [minimum, maximum]; a reason when it
// is absent (and no fallback is given), not whole or out of range.
bool readCount (const nlohmann::json& object, const char* key, int minimum, int maximum, int& value,
                std::string& error, const std::string& where, const int* fallback = nullptr);

bool readFlag (const nlohmann::json& object, const char* key, bool fallback, bool& value, std::string& error,
               const std::string& where);

// Appends every element of a number array to values, each checked finite in
// single precision; what names the array in the reason.
bool appendNumbers (const nlohmann::json& array, std::vector<float>& values, std::string& error, const std::string& what);

// "sample_rate" of object, or the default when absent.
bool readSampleRate (const nlohmann::json& object, double& rate, std::string& error);

// The "metadata" object's name, author, gear and levels; entries of the wrong
// type are left out rather than refused: they change nothing that plays.
void readMetadata (const nlohmann::json& document, ModelInfo& info);
} // namespace Vantor::UserModels::FileChecks
