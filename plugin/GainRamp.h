// The processor's gain step, shared by the input and the output gain.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Scales samples 0 .. numSamples - 1 of every channel by `target` (linear). When `target` differs
// from `memory`, the gain that ended the previous block, sample k is scaled by
// memory + k (target - memory) / numSamples instead, and memory becomes target.
inline void applyGainWithRamp(juce::AudioBuffer<float>& buffer, int numSamples, float target,
                              float& memory) noexcept
{
    if (target == memory)
        buffer.applyGain(0, numSamples, target);
    else
    {
        buffer.applyGainRamp(0, numSamples, memory, target);
        memory = target;
    }
}
