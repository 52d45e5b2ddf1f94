/*
 * Builds the plug-in's parameters and converts their values to text and back. For display, each
 * parameter holds a function that formats its value in its own units, with band names added for
 * Width EQ. Typed text goes the other way through the getValueForText overrides, which parse it
 * and return a normalised 0 to 1 value. The parsers return nothing for text they can't read, so
 * each caller picks its own fallback; the overrides keep the current value.
 */
#include "Parameters.h"

#include <cmath>
#include <cstdlib>

namespace
{
// Indexed by band number minus one. The same names are shown to the user and accepted as typed
// text.
constexpr const char* bandNames[] = {"LF", "LM", "HM", "HF"};

// "-0.0" reads oddly: a value that rounds to zero is shown as zero.
juce::String plainText(float value)
{
    return juce::String(std::abs(value) < 0.05f ? 0.0f : value, 1);
}

juce::String numberText(NumberParameter::Kind kind, float value)
{
    return kind == NumberParameter::Kind::widthEq ? widthEqText(value) : plainText(value);
}

juce::AudioParameterFloatAttributes numberAttributes(NumberParameter::Kind kind)
{
    // The text function sees only the text, not the parameter, so it has no current value to keep
    // and falls back to 0. The getValueForText override replaces that path.
    return juce::AudioParameterFloatAttributes()
        .withLabel(kind == NumberParameter::Kind::gain ? "dB" : "")
        .withStringFromValueFunction([kind](float value, int) { return numberText(kind, value); })
        .withValueFromStringFunction([](const juce::String& text)
                                     { return static_cast<float>(readTypedNumber(text).value_or(0.0)); });
}

std::optional<bool> readSwitchText(const juce::String& text)
{
    const auto word = text.trim().toLowerCase();
    if (word == "on" || word == "yes" || word == "true")
        return true;
    if (word == "off" || word == "no" || word == "false")
        return false;
    // Words are tried first, then numbers, split at one half: "1" and "50%" are on, "0,4" is off.
    if (const auto number = readTypedNumber(word))
        return *number >= 0.5;
    return std::nullopt;
}
} // namespace

juce::String widthEqText(float value)
{
    const auto band = static_cast<int>(std::lround(value));
    // The tolerance is half the last decimal shown, so a name appears where the number reads as
    // whole: 2.96 gives "3.0 HM", 2.5 stays plain. The range check also keeps the array index
    // valid.
    if (std::abs(value - static_cast<float>(band)) < 0.05f && band >= 1 && band <= 4)
        return juce::String(value, 1) + " " + bandNames[band - 1];
    return plainText(value);
}

std::optional<double> readTypedNumber(const juce::String& text)
{
    // A comma is a decimal point where one is usual ("-3,5"); digit grouping is not read.
    const auto trimmed = text.trim().replaceCharacter(',', '.').toStdString();
    if (trimmed.empty())
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(trimmed.c_str(), &end);
    // An unmoved end pointer means no number was found; "1e999" overflows to infinity and is
    // refused too.
    if (end == trimmed.c_str() || !std::isfinite(value))
        return std::nullopt;
    // strtod also reads hexadecimal numbers, "nan" and "inf": the number itself may hold only
    // what a typed decimal number holds.
    const auto numberPart = juce::String(trimmed).substring(0, static_cast<int>(end - trimmed.c_str()));
    // "0x10" is read whole as 16, and its "x" is what rejects it here.
    if (!numberPart.containsOnly("0123456789+-.eE"))
        return std::nullopt;
    // What follows the number may only be a unit: one word of letters (or %), after optional spaces.
    const juce::String rest = juce::String(end).trim();
    // This also stops grouped digits: "1.234,5" has become "1.234.5", which reads as 1.234 and
    // leaves ".5", not a unit.
    if (rest.isNotEmpty() &&
        (rest.length() > 8 || !rest.containsOnly("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ%")))
        return std::nullopt;
    return value;
}

// The base class is built before the member kind, so the attributes must take the argument k.
NumberParameter::NumberParameter(const char* id, Kind k, float start, float end, float interval,
                                 float defaultValue)
    : juce::AudioParameterFloat(juce::ParameterID{id, 1}, id,
                                juce::NormalisableRange<float>(start, end, interval, 1.0f), defaultValue,
                                numberAttributes(k)),
      kind(k)
{
}

float NumberParameter::getValueForText(const juce::String& text) const
{
    // The number is tried first, so the displayed "3.0 HM" reads back as 3 with "HM" as its unit;
    // a bare "HF" becomes 4.
    std::optional<double> typed = readTypedNumber(text);
    if (!typed && kind == Kind::widthEq)
        for (int band = 1; band <= 4; ++band)
            if (text.trim().equalsIgnoreCase(bandNames[band - 1]))
                typed = band;
    if (!typed)
        return convertTo0to1(get());
    const auto& range = getNormalisableRange();
    // Clamped before normalising: 40 typed for Width becomes 15, which is 1.0.
    return convertTo0to1(juce::jlimit(range.start, range.end, static_cast<float>(*typed)));
}

SwitchParameter::SwitchParameter(const char* id, bool defaultValue)
    : juce::AudioParameterFloat(
          juce::ParameterID{id, 1}, id, juce::NormalisableRange<float>(0.0f, 1.0f, 1.0f), defaultValue ? 1.0f : 0.0f,
          juce::AudioParameterFloatAttributes()
              .withStringFromValueFunction([](float value, int) { return value >= 0.5f ? "On" : "Off"; })
              .withValueFromStringFunction([](const juce::String& text)
                                           { return readSwitchText(text).value_or(false) ? 1.0f : 0.0f; }))
{
}

float SwitchParameter::getValueForText(const juce::String& text) const
{
    // The range is 0 to 1, so these plain values are already normalised.
    if (const auto on = readSwitchText(text))
        return *on ? 1.0f : 0.0f;
    return convertTo0to1(get());
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using Kind = NumberParameter::Kind;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // The order of these arguments sets the host index, so inserting or moving one shifts those
    // after it.
    layout.add(std::make_unique<NumberParameter>(ParamIds::inputGain, Kind::gain, -20.0f, 20.0f, 0.01f, 0.0f),
               std::make_unique<NumberParameter>(ParamIds::outputGain, Kind::gain, -20.0f, 20.0f, 0.01f, 0.0f),
               std::make_unique<NumberParameter>(ParamIds::width, Kind::width, -15.0f, 15.0f, 0.1f, 0.0f),
               std::make_unique<NumberParameter>(ParamIds::widthEq, Kind::widthEq, 1.0f, 4.0f, 0.1f, 3.0f),
               std::make_unique<SwitchParameter>(ParamIds::widthEqSwitch, true),
               std::make_unique<SwitchParameter>(ParamIds::ioLinkSwitch, false),
               std::make_unique<SwitchParameter>(ParamIds::bypass, false),
               std::make_unique<SwitchParameter>(ParamIds::matchLoudness, false));
    return layout;
}

void setParameterValue(juce::AudioProcessorValueTreeState& state, const char* id, float value)
{
    // An unknown ID is ignored. The host is told the normalised value: 0 dB of gain is sent as
    // 0.5.
    if (auto* parameter = state.getParameter(id))
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}
