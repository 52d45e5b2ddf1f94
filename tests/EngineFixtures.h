// Model documents for the engine tests: the two embedded ones, parsed, and variations of them.
#pragma once

#include "BinaryData.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

inline std::string lowRateText()
{
    return std::string(BinaryData::params_48x2_json, static_cast<size_t>(BinaryData::params_48x2_jsonSize));
}

inline std::string highRateText()
{
    return std::string(BinaryData::params_96x2_json, static_cast<size_t>(BinaryData::params_96x2_jsonSize));
}

inline nlohmann::json parsedDocument(bool highRate)
{
    return nlohmann::json::parse(highRate ? highRateText() : lowRateText());
}

inline std::vector<float> member(const nlohmann::json& document, const char* key)
{
    return document.at(key).get<std::vector<float>>();
}
