// The plug-in's seven automatable parameters. Each ID is also the name the host shows; the
// processor, the editor and the saved state all refer to parameters by these IDs.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ParamIds
{
inline constexpr const char* inputGain = "Input Gain";
inline constexpr const char* outputGain = "Output Gain";
inline constexpr const char* width = "Width";
inline constexpr const char* widthEq = "Width EQ";
inline constexpr const char* widthEqSwitch = "Width EQ Switch";
inline constexpr const char* ioLinkSwitch = "IO Link Switch";
inline constexpr const char* bypass = "Bypass";
} // namespace ParamIds

// Value-tree type of the parameter state, also the root element of the saved XML.
inline const juce::Identifier parameterTreeType{"APVT"};

// The layout in host index order 0 to 6: gains in dB (-20 .. 20, step 0.01), Width (-15 .. 15,
// step 0.1), Width EQ (1 .. 4, step 0.1) and three switches. No custom text conversion: the
// framework prints as many decimals as the step has.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// Sets a parameter to a value in its own units (snapped and clamped to its range) and tells the
// host, as an automation move would. Message thread; for tools, tests and presets.
void setParameterValue(juce::AudioProcessorValueTreeState& state, const char* id, float value);
