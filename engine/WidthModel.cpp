/*
 * Parsing only replaces the shared data; load must follow before generator and cell use it.
 */
#include "WidthModel.h"

void WidthModel::parse(const std::string& text)
{
    data = ModelData::fromText(text);
}

void WidthModel::load()
{
    generator.load(*data);
    cell.loadOutputLayer(*data);
}

void WidthModel::load(std::shared_ptr<const ModelData> model)
{
    data = std::move(model);
    load();
}
