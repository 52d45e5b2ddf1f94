#include "Parameters.h"

namespace
{
std::unique_ptr<juce::AudioParameterFloat> makeFloat(const char* id, float start, float end, float interval,
                                                     float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID{id, 1}, id, juce::NormalisableRange<float>(start, end, interval, 1.0f),
        defaultValue);
}

std::unique_ptr<juce::AudioParameterBool> makeBool(const char* id, bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool>(juce::ParameterID{id, 1}, id, defaultValue);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add(makeFloat(ParamIds::inputGain, -20.0f, 20.0f, 0.01f, 0.0f),
               makeFloat(ParamIds::outputGain, -20.0f, 20.0f, 0.01f, 0.0f),
               makeFloat(ParamIds::width, -15.0f, 15.0f, 0.1f, 0.0f),
               makeFloat(ParamIds::widthEq, 1.0f, 4.0f, 0.1f, 3.0f), makeBool(ParamIds::widthEqSwitch, true),
               makeBool(ParamIds::ioLinkSwitch, false), makeBool(ParamIds::bypass, false));
    return layout;
}

void setParameterValue(juce::AudioProcessorValueTreeState& state, const char* id, float value)
{
    if (auto* parameter = state.getParameter(id))
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}
