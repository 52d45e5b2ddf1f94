/*
 * Parses a model document, then loads the generator and output layer from it, so parse must run
 * before load.
 */
#include "WidthModel.h"

void WidthModel::parse(const std::string& text)
{
    document = nlohmann::json::parse(text);
}

void WidthModel::load()
{
    generator.load(document);
    cell.loadOutputLayer(document);
}
