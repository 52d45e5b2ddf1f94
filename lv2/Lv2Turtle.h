// The LV2 bundle's Turtle, written at build time from the processor's parameters (brevane-presets
// lv2 BUNDLE_DIR writes all four files; the tests compare them with what earlier versions wrote):
// manifest.ttl (the plug-in, its UI and the factory presets), dsp.ttl (the plug-in and its ports,
// see Lv2Ports.h), ui.ttl (the UI's features) and presets.ttl (HostPresets.h).
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace lv2turtle
{
juce::String manifest(const juce::String& binaryName);
juce::String dsp(juce::AudioProcessor& processor);
juce::String ui();

// Writes the four files into `bundle`; an error message, or empty on success.
juce::String writeBundle(const juce::File& bundle, const juce::String& binaryName);
} // namespace lv2turtle
