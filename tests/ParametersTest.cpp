#include "TestHelpers.h"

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

TEST(Parameters, LayoutOrderRangesAndDefaults)
{
    VelmoraAudioProcessor processor;
    const ParameterFacts expected[] = {
        {ParamIds::inputGain, -20.0f, 20.0f, 0.0f},  {ParamIds::outputGain, -20.0f, 20.0f, 0.0f},
        {ParamIds::width, -15.0f, 15.0f, 0.0f},      {ParamIds::widthEq, 1.0f, 4.0f, 3.0f},
        {ParamIds::widthEqSwitch, 0.0f, 1.0f, 1.0f}, {ParamIds::ioLinkSwitch, 0.0f, 1.0f, 0.0f},
        {ParamIds::bypass, 0.0f, 1.0f, 0.0f},
    };
    const auto& parameters = processor.getParameters();
    ASSERT_EQ(parameters.size(), 7);
    for (int i = 0; i < 7; ++i)
    {
        const auto& facts = expected[i];
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(parameters[i]);
        ASSERT_NE(parameter, nullptr);
        SCOPED_TRACE(facts.id);
        EXPECT_EQ(parameter->getParameterID(), facts.id);
        EXPECT_EQ(parameter->getName(100), facts.id);
        EXPECT_EQ(parameter->getLabel(), "");
        EXPECT_EQ(parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_FLOAT_EQ(parameter->getNormalisableRange().start, facts.start);
        EXPECT_FLOAT_EQ(parameter->getNormalisableRange().end, facts.end);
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
        EXPECT_NEAR(getParam(processor, c.id), c.stored, 1.0e-5f);
    }
}

struct TextCase
{
    const char* id;
    float value;
    const char* text;
};

TEST(Parameters, TextsFollowTheIntervalDecimals)
{
    const TextCase cases[] = {
        {ParamIds::inputGain, -3.5f, "-3.50"}, {ParamIds::outputGain, 12.0f, "12.00"},
        {ParamIds::width, 7.0f, "7.0"},        {ParamIds::widthEq, 3.0f, "3.0"},
        {ParamIds::bypass, 1.0f, "On"},        {ParamIds::widthEqSwitch, 0.0f, "Off"},
    };
    VelmoraAudioProcessor processor;
    for (const auto& c : cases)
    {
        auto* parameter = processor.valueTreeState.getParameter(c.id);
        EXPECT_EQ(parameter->getText(parameter->convertTo0to1(c.value), 100), c.text) << c.id;
    }
}

struct ParseCase
{
    const char* id;
    const char* text;
    float value;
};

TEST(Parameters, TextsParseBackToValues)
{
    const ParseCase cases[] = {
        {ParamIds::bypass, "yes", 1.0f},         {ParamIds::bypass, "2", 1.0f},
        {ParamIds::bypass, "0", 0.0f},           {ParamIds::bypass, "OFF", 0.0f},
        {ParamIds::widthEqSwitch, "True", 1.0f}, {ParamIds::width, "7.5 wide", 7.5f},
        {ParamIds::inputGain, "-3.5", -3.5f},
    };
    VelmoraAudioProcessor processor;
    for (const auto& c : cases)
    {
        auto* parameter = processor.valueTreeState.getParameter(c.id);
        EXPECT_FLOAT_EQ(parameter->convertFrom0to1(parameter->getValueForText(c.text)), c.value)
            << c.id << " from '" << c.text << "'";
    }
}
} // namespace
