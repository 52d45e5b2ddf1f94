/*
 * Checks the plugin's parameters as a host meets them: their order, ranges and defaults, the grid
 * that set values snap to, the conversion to and from text, and switches surviving a saved state.
 * The tests work through tables of cases, and expected numbers are in plain units such as dB.
 * JUCE's own calls take normalised values from 0 to 1, so the tests convert wherever they use
 * those directly.
 */
#include "TestHelpers.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{
struct ParameterFacts
{
    const char* id;
    float start;
    float end;
    float defaultValue;
};

// Parameters are compared by index, so inserting or reordering one fails here even if its own
// facts are right.
TEST(Parameters, LayoutOrderRangesAndDefaults)
{
    VelmoraAudioProcessor processor;
    const ParameterFacts expected[] = {
        {ParamIds::inputGain, -20.0f, 20.0f, 0.0f},  {ParamIds::outputGain, -20.0f, 20.0f, 0.0f},
        {ParamIds::width, -15.0f, 15.0f, 0.0f},      {ParamIds::widthEq, 1.0f, 4.0f, 3.0f},
        {ParamIds::widthEqSwitch, 0.0f, 1.0f, 1.0f}, {ParamIds::ioLinkSwitch, 0.0f, 1.0f, 0.0f},
        {ParamIds::bypass, 0.0f, 1.0f, 0.0f},        {ParamIds::matchLoudness, 0.0f, 1.0f, 0.0f},
    };
    const auto& parameters = processor.getParameters();
    // Stops the test on a wrong count, before the loop indexes both lists up to 7.
    ASSERT_EQ(parameters.size(), 8);
    for (int i = 0; i < 8; ++i)
    {
        const auto& facts = expected[i];
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(parameters[i]);
        ASSERT_NE(parameter, nullptr);
        SCOPED_TRACE(facts.id);
        EXPECT_EQ(parameter->getParameterID(), facts.id);
        // The ID doubles as the name shown to the user, so renaming one without the other fails.
        EXPECT_EQ(parameter->getName(100), facts.id);
        // The gains carry their unit, as hosts show it beside the value.
        const bool gain = juce::String(facts.id).endsWith("Gain");
        EXPECT_EQ(parameter->getLabel(), gain ? "dB" : "");
        EXPECT_EQ(parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_FLOAT_EQ(parameter->getNormalisableRange().start, facts.start);
        EXPECT_FLOAT_EQ(parameter->getNormalisableRange().end, facts.end);
        // Nothing has been set on this processor yet, so the current value is the default.
        EXPECT_FLOAT_EQ(getParam(processor, facts.id), facts.defaultValue);
    }
}

struct SnapCase
{
    const char* id;
    float set;
    float stored;
};

TEST(Parameters, ValuesSnapToTheGridAndClampToTheRange)
{
    // Width and Width EQ snap to steps of 0.1 and the gains to 0.01: 7.04 becomes 7.0, 2.36
    // becomes 2.4 and 3.456 becomes 3.46. Values beyond an end stop there, as 9.0 does at 4.0.
    const SnapCase cases[] = {
        {ParamIds::width, 7.04f, 7.0f},           {ParamIds::inputGain, 3.456f, 3.46f},
        {ParamIds::outputGain, -19.999f, -20.0f}, {ParamIds::widthEq, 0.5f, 1.0f},
        {ParamIds::widthEq, 9.0f, 4.0f},          {ParamIds::width, -15.04f, -15.0f},
        {ParamIds::widthEq, 2.36f, 2.4f},
    };
    for (const auto& c : cases)
    {
        VelmoraAudioProcessor processor;
        SCOPED_TRACE(juce::String(c.id) + " set to " + juce::String(c.set));
        setParam(processor, c.id, c.set);
        // Grid values such as 3.46 have no exact float form. The tolerance is far below the
        // smallest step of 0.01, so a value on the neighbouring grid point still fails.
        EXPECT_NEAR(getParam(processor, c.id), c.stored, 1.0e-5f);
    }
}

struct TextCase
{
    const char* id;
    float value;
    const char* text;
};

// Hosts show what the editor shows: one decimal, the band's name at whole Width EQ values.
TEST(Parameters, TextsAreTheEditorsReadings)
{
    // An Input Gain of -0.01 must read "0.0", without the minus sign that plain rounding to one
    // decimal would leave. Width EQ 2.5 lies between two bands and so shows no name.
    const TextCase cases[] = {
        {ParamIds::inputGain, -3.5f, "-3.5"},    {ParamIds::outputGain, 12.0f, "12.0"},
        {ParamIds::inputGain, -0.01f, "0.0"},    {ParamIds::width, 7.0f, "7.0"},
        {ParamIds::width, -15.0f, "-15.0"},      {ParamIds::widthEq, 3.0f, "3.0 HM"},
        {ParamIds::widthEq, 1.0f, "1.0 LF"},     {ParamIds::widthEq, 2.5f, "2.5"},
        {ParamIds::bypass, 1.0f, "On"},          {ParamIds::widthEqSwitch, 0.0f, "Off"},
        {ParamIds::ioLinkSwitch, 1.0f, "On"},
    };
    VelmoraAudioProcessor processor;
    for (const auto& c : cases)
    {
        auto* parameter = processor.valueTreeState.getParameter(c.id);
        // getText expects a normalised value, hence the conversion first; 100 is the maximum text
        // length.
        EXPECT_EQ(parameter->getText(parameter->convertTo0to1(c.value), 100), c.text) << c.id;
    }
}

struct ParseCase
{
    const char* id;
    const char* text;
    float value;
};

// Typed entries, as hosts pass them on: units, a decimal comma, band names, and text that is no
// number (which leaves the parameter where it is: the value before is Width 2, Input Gain 1.5).
TEST(Parameters, TypedTextsGiveFiniteValuesInRange)
{
    // A number followed by a unit or word counts, but "3 4" and "0x10" are refused whole instead
    // of being read as 3 or 0. A finite number out of range is clamped, so "-40" gives -20, while
    // "1e999" overflows and counts as no number: Width EQ stays at its default 3 and does not go
    // to 4. For a switch, "2" means on.
    const ParseCase cases[] = {
        {ParamIds::bypass, "yes", 1.0f},          {ParamIds::bypass, "2", 1.0f},
        {ParamIds::bypass, "0", 0.0f},            {ParamIds::bypass, "OFF", 0.0f},
        {ParamIds::widthEqSwitch, "True", 1.0f},  {ParamIds::width, "7.5 wide", 7.5f},
        {ParamIds::inputGain, "-3.5", -3.5f},     {ParamIds::inputGain, "-3 dB", -3.0f},
        {ParamIds::inputGain, "-3,5", -3.5f},     {ParamIds::outputGain, " 4,25dB ", 4.25f},
        {ParamIds::inputGain, "-40", -20.0f},     {ParamIds::widthEq, "HF", 4.0f},
        {ParamIds::widthEq, "2.0 LM", 2.0f},      {ParamIds::width, "1e1", 10.0f},
        {ParamIds::width, "nan", 2.0f},           {ParamIds::inputGain, "NaN", 1.5f},
        {ParamIds::inputGain, "-inf", 1.5f},      {ParamIds::width, "inf", 2.0f},
        {ParamIds::width, "0x10", 2.0f},          {ParamIds::width, "", 2.0f},
        {ParamIds::width, "wide", 2.0f},          {ParamIds::widthEq, "1e999", 3.0f},
        {ParamIds::outputGain, "3 4", 0.0f},
    };
    // One processor serves all cases because getValueForText only converts and sets nothing. Width
    // therefore still falls back to 2 after "7.5 wide" has been read.
    VelmoraAudioProcessor processor;
    setParam(processor, ParamIds::width, 2.0f);
    setParam(processor, ParamIds::inputGain, 1.5f);
    for (const auto& c : cases)
    {
        auto* parameter = processor.valueTreeState.getParameter(c.id);
        const float normalised = parameter->getValueForText(c.text);
        // Checked before converting back, since clamping to the range could turn an infinity into
        // a plausible end value.
        ASSERT_TRUE(std::isfinite(normalised)) << c.id << " from '" << c.text << "'";
        EXPECT_FLOAT_EQ(parameter->convertFrom0to1(normalised), c.value) << c.id << " from '" << c.text << "'";
    }
}

// A host (a randomising validator, an automation curve) may set a switch to an in-between
// normalised value; what it reads back is what a saved state restores.
TEST(Parameters, SwitchesHoldExactlyOffOrOnThroughAStateRoundTrip)
{
    // The set values cover the midpoint, both sides of it and one just above off. The test does
    // not say which state each gives, only that it is exactly 0 or 1.
    for (const auto* id : {ParamIds::widthEqSwitch, ParamIds::ioLinkSwitch, ParamIds::bypass})
        for (const float set : {0.4568f, 0.5f, 0.73f, 0.0001f})
        {
            VelmoraAudioProcessor processor;
            auto* parameter = processor.valueTreeState.getParameter(id);
            parameter->setValueNotifyingHost(set);
            const float read = parameter->getValue();
            EXPECT_TRUE(read == 0.0f || read == 1.0f) << id << " set to " << set << " reads " << read;
            EXPECT_TRUE(parameter->isBoolean());
            EXPECT_EQ(parameter->getNumSteps(), 2) << "hosts show a two-state switch";

            juce::MemoryBlock state;
            processor.getStateInformation(state);
            VelmoraAudioProcessor restored;
            // Starts the restored processor in the opposite state, so a match can only come from
            // the loaded state. If the switch read 1, this one begins at 0, and a load that did
            // nothing would fail below.
            restored.valueTreeState.getParameter(id)->setValueNotifyingHost(1.0f - read);
            restored.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
            EXPECT_EQ(restored.valueTreeState.getParameter(id)->getValue(), read) << id << " set to " << set;
        }
}
} // namespace
