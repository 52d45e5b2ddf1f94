// The low-pass that runs at the model rate before the signal is brought down to the host rate: a
// linear-phase FIR (the 2:1 half-band filter), one history per channel, all channels sharing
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

    // Filters only the samples first, first + 2, first + 4, ... below numSamples (the others are
    // left as they are): for a 2:1 decimation that keeps just those. Runs as two filters over the
    // two interleaved halves of the signal (the even and the odd taps); a half whose taps are
    // zeros of the sinc but one (a half-band filter's, about 1e-17) is that one tap.
    void processEveryOther(juce::AudioBuffer<float>& buffer, int numSamples, int first) noexcept;

    // Clears the history.
    void reset() noexcept { lines.clear(); }

    int numTaps() const noexcept { return static_cast<int>(taps.size()); }
    const std::vector<float>& coefficients() const noexcept { return taps; }

private:
    firkernel::Kernel kernel = firkernel::select();
    std::vector<float> taps;

    // The decimating form: per half (taps 0, 2, 4, ... and 1, 3, 5, ...), its taps, or its one
    // live tap when the rest are numerically zero; scratch for the half's samples and outputs.
    struct Half
    {
        std::vector<float> taps;
        int liveTap = -1; // index into taps of the one live tap, or -1: run them all
        std::vector<float> samples, out;
    };
    Half halves[2];
    juce::AudioBuffer<float> lines; // per channel: taps - 1 samples of history, then the block
};
