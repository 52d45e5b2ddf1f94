// One variant of the width network: its parsed model document (kept for the engine's
// lifetime; the input kernel is read from it at every prepare), its weight generator and its
// recurrent cell. The engine owns two: the low-rate model (network at 96 kHz, host rates up to
// 48 kHz) and the high-rate model (192 kHz, higher host rates).
#pragma once

#include "GruCell.h"
#include "WeightGenerator.h"

#include <nlohmann/json.hpp>
#include <string>

class WidthModel
{
public:
    // Parses the document text. Throws the JSON library's parse error for text that is not JSON.
    void parse(const std::string& text);

    // Loads the generator and the output layer from the parsed document. Throws type_error 302
    // for a missing member or a non-number, out_of_range 401 for an array that is too short.
    void load();

    nlohmann::json document;
    WeightGenerator generator;
    GruCell cell;
};
