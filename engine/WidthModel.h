// One variant of the width network: its model's numbers (shared, read-only, with every other
// engine of the process that uses the same document; the input kernel is taken from them at
// every prepare), its weight generator and its recurrent cell. The engine owns two or three:
// the low-rate model (network at 96 kHz, host rates up to 48 kHz), the high-rate model
// (192 kHz, higher host rates) and, where loaded, the 88.2 kHz model.
#pragma once

#include "GruCell.h"
#include "ModelData.h"
#include "WeightGenerator.h"

#include <memory>
#include <string>

class WidthModel
{
public:
    // Reads the document text (ModelData::fromText, and its exceptions).
    void parse(const std::string& text);

    // Loads the generator and the output layer from the model read last (or given here).
    void load();
    void load(std::shared_ptr<const ModelData> model);

    std::shared_ptr<const ModelData> data;
    WeightGenerator generator;
    GruCell cell;
};
