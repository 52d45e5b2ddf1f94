// The low-pass that runs at the model rate before the signal is brought down to the host rate: a
// linear-phase FIR (JUCE's Kaiser-window design), one history per channel, all channels sharing
// the coefficients. The sum runs across output samples rather than along the taps, so it
// vectorises; prepare allocates, process does not.
#pragma once

#include "FirKernel.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>

class AntiAliasFilter
{
public:
    // Takes the coefficients, clears the history and sizes it for blocks of up to maxBlockSize.
    void prepare(const std::vector<float>& coefficients, int maxBlockSize, int numChannels);

    // Filters samples 0 .. numSamples - 1 of each channel in place.
    void process(juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    // Clears the history.
    void reset() noexcept { lines.clear(); }

    int numTaps() const noexcept { return static_cast<int>(taps.size()); }
    const std::vector<float>& coefficients() const noexcept { return taps; }

private:
    firkernel::Kernel kernel = firkernel::select();
    std::vector<float> taps;
    juce::AudioBuffer<float> lines; // per channel: taps - 1 samples of history, then the block
};
