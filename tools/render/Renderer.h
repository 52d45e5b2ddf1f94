// Offline rendering of an audio file through the real processor, for batch work and the command
// line. Parses the arguments, checks every input before touching the output, and writes the
// result to a temporary file that replaces the output only when the render succeeded.
#pragma once

#include <functional>
#include <juce_core/juce_core.h>
#include <optional>

struct RenderOptions
{
    juce::File input;
    juce::File output;
    std::optional<float> width;
    std::optional<float> widthEq;
    std::optional<bool> eqOn;
    std::optional<float> inputGain;
    std::optional<float> outputGain;
    juce::String preset; // empty: no preset
    int blockSize = 512;
    bool bypass = false;
    bool identityNetwork = false; // measurement only: the rate conversion without the network
};

// Parses "IN OUT [--width W] [--width-eq E] [--eq on|off] [--input-gain dB] [--output-gain dB]
// [--preset NAME] [--block N] [--bypass]". On failure returns nothing and sets error to a
// one-line message.
std::optional<RenderOptions> parseRenderArguments(const juce::StringArray& args, juce::String& error);

// Renders options.input into options.output. Returns an empty string on success, otherwise a
// one-line error; on failure no output file is left behind. For files longer than ten seconds,
// progress (when given) is called with the fraction done (0 to 1) every 5 %.
juce::String renderFile(const RenderOptions& options, const std::function<void(double)>& progress = {});

juce::String renderUsage();
