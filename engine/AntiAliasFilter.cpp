#include "AntiAliasFilter.h"

void AntiAliasFilter::prepare(const std::vector<float>& coefficients, int maxBlockSize, int numChannels)
{
    taps = coefficients;
    lines.setSize(numChannels, static_cast<int>(taps.size()) - 1 + maxBlockSize);
    lines.clear();
}

void AntiAliasFilter::process(juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const int history = static_cast<int>(taps.size()) - 1;
    const int channels = juce::jmin(buffer.getNumChannels(), lines.getNumChannels());
    for (int c = 0; c < channels; ++c)
    {
        float* line = lines.getWritePointer(c);
        float* out = buffer.getWritePointer(c);
        std::copy(out, out + numSamples, line + history);

        // y[i] = sum_k h[k] x[i - k], with x[i] at line[history + i].
        kernel(taps.data(), static_cast<int>(taps.size()), line + history, out, numSamples);

        std::copy(line + numSamples, line + numSamples + history, line);
    }
}
