/*
 * Moves parameter values between the live parameter tree, a plain map keyed by ID, and XML. Values
 * are in the parameters' own units in the map and the XML, and are normalised to 0..1 only on
 * their way into the tree. Reading XML touches no parameter: it returns a complete map or nothing,
 * so a caller can check the result before applying it.
 */
#include "Settings.h"

#include "Parameters.h"

namespace settings
{
const juce::StringArray& presetIds()
{
    static const juce::StringArray ids{ParamIds::inputGain,    ParamIds::outputGain, ParamIds::ioLinkSwitch,
                                       ParamIds::width,        ParamIds::widthEq,    ParamIds::widthEqSwitch,
                                       ParamIds::matchLoudness};
    return ids;
}

Values capture(juce::AudioProcessorValueTreeState& state, bool withBypass)
{
    Values values;
    // A copy, since adding Bypass to the shared static list would put it in every later preset.
    auto ids = presetIds();
    if (withBypass)
        ids.add(ParamIds::bypass);
    for (const auto& id : ids)
        if (auto* parameter = state.getParameter(id))
            values[id] = parameter->convertFrom0to1(parameter->getValue());
    return values;
}

void apply(juce::AudioProcessorValueTreeState& state, const Values& values)
{
    for (const auto& [id, value] : values)
    {
        auto* parameter = state.getParameter(id);
        if (parameter == nullptr)
            continue;
        const float normalised = parameter->convertTo0to1(value);
        // An unchanged parameter gets no gesture, so the host sees only real changes.
        if (parameter->getValue() == normalised)
            continue;
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(normalised);
        parameter->endChangeGesture();
    }
}

std::unique_ptr<juce::XmlElement> toXml(const Values& values, const juce::String& tag)
{
    auto element = std::make_unique<juce::XmlElement>(tag);
    // Walking the preset IDs fixes the order and leaves out a captured Bypass.
    for (const auto& id : presetIds())
        if (const auto at = values.find(id); at != values.end())
        {
            auto* child = element->createNewChildElement("VALUE");
            child->setAttribute("id", id);
            child->setAttribute("value", static_cast<double>(at->second));
        }
    return element;
}

std::optional<Values> fromXml(const juce::XmlElement& element, juce::AudioProcessorValueTreeState& state,
                              const juce::StringArray& ids)
{
    Values values;
    for (const auto* child : element.getChildIterator())
    {
        if (!child->hasTagName("VALUE"))
            continue; // room for what a later version adds
        const auto id = child->getStringAttribute("id");
        auto* parameter = state.getParameter(id);
        const auto text = child->getStringAttribute("value").trim();
        // A repeated ID is refused rather than letting one of its values win.
        if (!ids.contains(id) || parameter == nullptr || text.isEmpty() || values.count(id) != 0)
            return std::nullopt;
        const double value = text.getDoubleValue();
        const auto range = parameter->getNormalisableRange();
        // The character test catches trailing text: "7dB" parses as 7 but is refused for its
        // letters. The 1e-6 allows for rounding at the range ends; such a value is kept unclamped.
        if (!std::isfinite(value) || value < static_cast<double>(range.start) - 1e-6 ||
            value > static_cast<double>(range.end) + 1e-6 || !text.containsOnly("0123456789.-+eE"))
            return std::nullopt;
        values[id] = static_cast<float>(value);
    }
    // Strangers and repeats are already refused, so only a missing ID remains to be found.
    for (const auto& id : ids)
        if (values.count(id) == 0)
            return std::nullopt;
    return values;
}
} // namespace settings
