// A whole-sample delay per channel for blocks of up to a prepared length: what goes in comes out
// `delay` samples later. The engine holds its dry signal back by it (round the rate conversion),
// the processor the dry signal of its bypass. prepare allocates; nothing else does.
#pragma once

#include <algorithm>
#include <juce_audio_basics/juce_audio_basics.h>

class DelayLine
{
public:
    void prepare(int numChannels, int delaySamples, int maxBlockSize)
    {
        delay = delaySamples;
        line.setSize(numChannels, delaySamples + maxBlockSize, false, true, false);
        line.clear();
    }

    void clear() noexcept { line.clear(); }
    int getDelay() const noexcept { return delay; }
    int getNumChannels() const noexcept { return line.getNumChannels(); }

    // Puts numSamples (at most the prepared block length) of a channel in and writes the samples
    // that went in `delay` samples before them to output, which may be the input itself.
    void process(int channel, const float* input, float* output, int numSamples) noexcept
    {
        float* samples = line.getWritePointer(channel);
        std::copy(input, input + numSamples, samples + delay);
        std::copy(samples, samples + numSamples, output);
        std::copy(samples + numSamples, samples + numSamples + delay, samples);
    }

    // A channel's last `delay` samples put in, oldest first.
    const float* latest(int channel) const noexcept { return line.getReadPointer(channel); }

private:
    juce::AudioBuffer<float> line; // per channel: the last `delay` samples, then room for a block
    int delay = 0;
};
