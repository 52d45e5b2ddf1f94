/*
 * Converts a named array to floats, rejects a short one and drops surplus values.
 */
#include "ModelDocument.h"

#include <string>

std::vector<float> readModelArray(nlohmann::json& document, const char* key, size_t count)
{
    // On a missing key, operator[] inserts a null into the document, and converting that null is
    // what throws.
    auto values = document[key].get<std::vector<float>>();
    if (values.size() < count)
        throw nlohmann::json::out_of_range::create(401,
                                                   "array \"" + std::string(key) + "\" has " +
                                                       std::to_string(values.size()) + " values, " +
                                                       std::to_string(count) + " needed",
                                                   nullptr);
    values.resize(count);
    return values;
}
