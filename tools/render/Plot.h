// The picture `brevane-render --plot FILE.png` writes: the mid and side spectra of the input (and
// of the output, over them) and the correlation over time, for users who would rather look than
// read the figures.
#pragma once

#include "StereoImage.h"

#include <juce_core/juce_core.h>

// Writes the picture of `input` (and `output`, when given) as a PNG, under `heading` (the file's
// name and the settings), with a legend and the Width EQ's bands marked. Returns an empty string,
// or a one-line error.
juce::String writePlot(const juce::File& file, const analysis::Series& input, const analysis::Series* output,
                       const juce::String& heading);
