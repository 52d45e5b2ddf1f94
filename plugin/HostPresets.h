// The factory presets as hosts' own preset menus take them. Called at build time by
// brevane-presets (tools/presets), which writes the VST3 preset files and, with the LV2 layer's
// Turtle (lv2/Lv2Turtle.h), the LV2 bundle's presets.ttl; the tests check both.
//
// A preset sets six values (no "Bypass" or "Match Loudness": those stay as they are), so choosing
// one in a host's menu sets exactly what the editor's preset menu sets, from the same table
// (FactoryPresets.h): for VST3 as the state blob of the six, for LV2 as six port values.
#pragma once

#include "FactoryPresets.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <optional>

namespace hostpresets
{
// The plug-in's LV2 URI, as the build configures it.
inline constexpr const char* pluginUri = JucePlugin_LV2URI;

// The state blob (the framework's binary wrapping of the "APVT" tree) of a preset's six values.
juce::MemoryBlock presetState(const FactoryPreset& preset);

// A VST3 preset file (".vstpreset": header, the component state in a "Comp" chunk, the chunk
// list) for the processor class `classId` (32 hex digits).
juce::MemoryBlock vst3PresetFile(const FactoryPreset& preset, const juce::String& classId);

// The class ID of our VST3 component as preset files name it: the framework's fixed prefix
// ABCDEF01 9182FAEB, then the manufacturer and plug-in codes the build configures.
juce::String vst3ComponentClassId();

// The preset file's name, "Super Wide.vstpreset".
juce::String vst3PresetFileName(const FactoryPreset& preset);

// The component state held by a VST3 preset file, or nothing when the file is not one of ours
// (wrong header, class or chunk list). For tests and brevane-host.
std::optional<juce::MemoryBlock> vst3PresetComponentState(const juce::MemoryBlock& file,
                                                         const juce::String& classId);

// The LV2 preset's URI, ".../brevane:preset1" to ":preset5" by the preset's id.
juce::String lv2PresetUri(const FactoryPreset& preset);

// The LV2 control port symbol of a parameter: its ID in lower case, anything but letters and
// digits as '_' ("Width EQ Switch" is "width_eq_switch"); the LV2 layer names its ports so.
juce::String lv2PortSymbol(const juce::String& parameterId);

// presets.ttl: each factory preset with its label and the values of its six control ports, which
// every host applies, whether or not it restores plug-in state.
juce::String lv2PresetsTurtle();

} // namespace hostpresets
