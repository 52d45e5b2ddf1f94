// A set of the plug-in's settings by parameter ID, in each parameter's own units (dB, Width
// steps, 0 or 1 for a switch): what a user preset, a compare slot and an undo step hold. Presets
// and compare slots hold every parameter but Bypass (a listening switch, not a sound); undo steps
// hold Bypass too. Read and written on the message thread (and, for the compare slots kept with a
// project, on the thread a host saves or restores on, under the slots' own lock).
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <map>
#include <optional>

namespace settings
{
using Values = std::map<juce::String, float>;

// The IDs a preset holds, in the order they are written.
const juce::StringArray& presetIds();

// The current values of the preset IDs (and of Bypass with `withBypass`).
Values capture(juce::AudioProcessorValueTreeState& state, bool withBypass = false);

// Sets each parameter whose value differs, each as one complete gesture of the user's, so hosts
// record and can undo it. IDs the tree does not know are skipped.
void apply(juce::AudioProcessorValueTreeState& state, const Values& values);

// <tag><VALUE id="Width" value="7"/>...</tag>.
std::unique_ptr<juce::XmlElement> toXml(const Values& values, const juce::String& tag);

// The values of such an element, or nothing when any VALUE is not one of `ids` with a finite
// value inside its parameter's range, or an ID of `ids` is missing: a damaged set changes nothing.
std::optional<Values> fromXml(const juce::XmlElement& element, juce::AudioProcessorValueTreeState& state,
                              const juce::StringArray& ids = presetIds());
} // namespace settings
