/*
 * Gives a CLAP host the processor's ranged parameters, by index when it lists them and by id when
 * it asks about one. The table is filled once, at construction, into two parallel vectors that the
 * lookups then search. It holds plain pointers and owns no parameter, so the processor has to
 * outlive it. Values cross between JUCE's 0 to 1 and a parameter's own range in toPlain and
 * toNormalised, which the text conversions go through as well.
 */
#include "ClapParameters.h"

#include "Parameters.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace clapparams
{
clap_id idFor(const juce::String& parameterId) noexcept
{
    // Both constants are part of every id, so changing either would cut saved automation off from
    // its parameters. The multiplication is meant to wrap at 32 bits.
    uint32_t hash = 2166136261u;
    for (const char* c = parameterId.toRawUTF8(); *c != 0; ++c)
    {
        hash ^= static_cast<uint8_t>(*c);
        hash *= 16777619u;
    }
    // The ID "a" hashes to 0xE40C292C and leaves here as 0x640C292C. With the top bit clear no id
    // can equal CLAP_INVALID_ID, whose bits are all set.
    return hash & 0x7fffffffu;
}

Table::Table(const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    // Parameters that are not ranged are left out, so an index here can differ from the
    // processor's own. The two vectors grow together because a shared position is what ties an id
    // to its parameter.
    for (auto* parameter : parameters)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
        {
            list.push_back(ranged);
            ids.push_back(idFor(ranged->getParameterID()));
        }
}

juce::RangedAudioParameter* Table::at(int index) const noexcept
{
    return index >= 0 && index < size() ? list[static_cast<size_t>(index)] : nullptr;
}

juce::RangedAudioParameter* Table::find(clap_id id) const noexcept
{
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == id)
            return list[i];
    return nullptr;
}

clap_id Table::idOf(int index) const noexcept
{
    return index >= 0 && index < size() ? ids[static_cast<size_t>(index)] : CLAP_INVALID_ID;
}

bool Table::describe(int index, clap_param_info_t& info) const noexcept
{
    const auto* parameter = at(index);
    if (parameter == nullptr)
        return false;
    info = {};
    info.id = idOf(index);
    const auto& range = parameter->getNormalisableRange();
    info.flags = CLAP_PARAM_IS_AUTOMATABLE;
    // Switches move in whole steps; the other values in steps finer than the host's "stepped".
    if (range.interval >= 1.0f)
        info.flags |= CLAP_PARAM_IS_STEPPED;
    if (parameter->getParameterID() == ParamIds::bypass)
        info.flags |= CLAP_PARAM_IS_BYPASS;
    std::snprintf(info.name, sizeof(info.name), "%s", parameter->getName(CLAP_NAME_SIZE - 1).toRawUTF8());
    info.min_value = range.start;
    info.max_value = range.end;
    info.default_value = toPlain(*parameter, parameter->getDefaultValue());
    return true;
}

double Table::toPlain(const juce::RangedAudioParameter& parameter, float normalised) noexcept
{
    return static_cast<double>(parameter.convertFrom0to1(juce::jlimit(0.0f, 1.0f, normalised)));
}

float Table::toNormalised(const juce::RangedAudioParameter& parameter, double plain) noexcept
{
    const auto& range = parameter.getNormalisableRange();
    // NaN would slip through the comparisons in jlimit, so it has to be caught first. Infinity
    // also keeps the present value instead of going to an end of the range.
    if (!std::isfinite(plain))
        return parameter.getValue();
    const float value = juce::jlimit(range.start, range.end, static_cast<float>(plain));
    return parameter.convertTo0to1(value);
}

bool Table::toText(clap_id id, double plain, char* out, uint32_t capacity) const
{
    const auto* parameter = find(id);
    if (parameter == nullptr || capacity == 0)
        return false;
    // The length limit covers the value alone; once the label is added, snprintf does the final
    // cut to the buffer and terminates it.
    auto text = parameter->getText(toNormalised(*parameter, plain), static_cast<int>(capacity) - 1);
    if (const auto label = parameter->getLabel(); label.isNotEmpty())
        text << " " << label;
    std::snprintf(out, capacity, "%s", text.toRawUTF8());
    return true;
}

bool Table::fromText(clap_id id, const char* text, double& plain) const
{
    const auto* parameter = find(id);
    if (parameter == nullptr)
        return false;
    // The framework's strings step over a character's continuation bytes without looking at them,
    // so a lead byte at the end ("\xc3") or one no character starts with ("\xff") would take
    // them past the terminator. Only whole UTF-8 text of a sensible length is read.
    const auto length = strnlen(text, maxTextBytes + 1);
    if (length > maxTextBytes || !juce::CharPointer_UTF8::isValidString(text, static_cast<int>(length)))
        return false;
    plain = toPlain(*parameter, parameter->getValueForText(juce::String::fromUTF8(text)));
    return true;
}
} // namespace clapparams
