// Reading the flat numeric arrays of a parsed model document (a JSON object of 19 arrays: the
// network's weights) with the JSON library: ModelData's reading of documents its own strict
// reader leaves to the library, and tools and tests that edit documents. Never on the audio
// thread.
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

// The first `count` values of document[key] as single-precision floats. A missing key or a
// non-number element throws the library's type_error 302; an array with fewer than `count`
// values throws out_of_range 401 naming the key, the count found and the count needed.
std::vector<float> readModelArray(nlohmann::json& document, const char* key, size_t count);
