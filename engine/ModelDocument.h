// Reading the flat numeric arrays of a model document (a JSON object of 19 arrays: the network's
// weights). Used at construction (generator and output layer) and at every prepare (the
// input kernel), never on the audio thread during processing.
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

// The first `count` values of document[key] as single-precision floats. A missing key or a
// non-number element throws the library's type_error 302; an array with fewer than `count`
// values throws out_of_range 401 naming the key, the count found and the count needed.
std::vector<float> readModelArray(nlohmann::json& document, const char* key, size_t count);
