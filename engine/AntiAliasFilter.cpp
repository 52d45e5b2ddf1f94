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
        std::fill(out, out + numSamples, 0.0f);
        for (int k = 0; k <= history; ++k)
        {
            const float h = taps[static_cast<size_t>(k)];
            const float* x = line + history - k;
            for (int i = 0; i < numSamples; ++i)
                out[i] += h * x[i];
        }

        std::copy(line + numSamples, line + numSamples + history, line);
    }
}
