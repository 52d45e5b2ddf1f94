/*
 * Filters through one line per channel, holding the last numTaps() - 1 inputs followed by the
 * current block, so each block continues the one before. prepare must run first, and no block may
 * exceed its maxBlockSize. Both process methods save the same history, so they can take turns from
 * block to block. The scratch in halves is shared, as channels are filtered one after another.
 */
#include "AntiAliasFilter.h"

#include "Silence.h"

#include <cmath>

void AntiAliasFilter::prepare(const std::vector<float>& coefficients, int maxBlockSize, int numChannels)
{
    taps = coefficients;
    lines.setSize(numChannels, static_cast<int>(taps.size()) - 1 + maxBlockSize);
    lines.clear();

    for (int h = 0; h < 2; ++h)
    {
        auto& half = halves[h];
        half.taps.clear();
        for (size_t k = static_cast<size_t>(h); k < taps.size(); k += 2)
            half.taps.push_back(taps[k]);
        // Only exactly one tap above the threshold allows the shortcut; none or several set
        // liveTap back to -1.
        int live = 0;
        half.liveTap = -1;
        for (int q = 0; q < static_cast<int>(half.taps.size()); ++q)
            if (std::abs(half.taps[static_cast<size_t>(q)]) > 1.0e-9f)
            {
                ++live;
                half.liveTap = q;
            }
        if (live != 1)
            half.liveTap = -1;
        // Room for length - 1 older samples plus one per output; a block of 5 gives at most 3
        // outputs, 5 / 2 + 1.
        half.samples.assign(half.taps.size() + static_cast<size_t>(maxBlockSize / 2 + 1), 0.0f);
        half.out.assign(static_cast<size_t>(maxBlockSize / 2 + 1), 0.0f);
    }
}

void AntiAliasFilter::process(juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const int history = static_cast<int>(taps.size()) - 1;
    const int channels = juce::jmin(buffer.getNumChannels(), lines.getNumChannels());
    for (int c = 0; c < channels; ++c)
    {
        float* line = lines.getWritePointer(c);
        float* out = buffer.getWritePointer(c);
        // The input is copied first because the results overwrite it in the buffer.
        std::copy(out, out + numSamples, line + history);

        // A history and block of +0 filter to +0, which the block already is (silence).
        // y[i] = sum_k h[k] x[i - k], with x[i] at line[history + i].
        if (!silence::allPositiveZero(line, history + numSamples))
            kernel(taps.data(), static_cast<int>(taps.size()), line + history, out, numSamples);

        // The newest inputs move to the front as the next block's history. The ranges may overlap
        // when the block is shorter than the history, which a forward copy to a lower address
        // allows.
        std::copy(line + numSamples, line + numSamples + history, line);
    }
}

void AntiAliasFilter::processEveryOther(juce::AudioBuffer<float>& buffer, int numSamples, int first) noexcept
{
    const int history = static_cast<int>(taps.size()) - 1;
    const int channels = juce::jmin(buffer.getNumChannels(), lines.getNumChannels());
    // For 7 samples, first = 0 gives 4 outputs (0, 2, 4, 6) and first = 1 gives 3 (1, 3, 5).
    const int count = numSamples > first ? (numSamples - first + 1) / 2 : 0;
    for (int c = 0; c < channels; ++c)
    {
        float* line = lines.getWritePointer(c);
        float* out = buffer.getWritePointer(c);
        std::copy(out, out + numSamples, line + history);
        const float* x = line + history;
        // A history and block of +0 filter to +0, which the block already is (silence).
        if (silence::allPositiveZero(line, history + numSamples))
        {
            std::copy(line + numSamples, line + numSamples + history, line);
            continue;
        }

        // Output first + 2m = sum over q of even[q] x[first + 2m - 2q] + odd[q] x[first - 1 + 2m - 2q]:
        // half h filters the samples x[first - h + 2j], with its own history before j = 0.
        for (int h = 0; h < 2 && count > 0; ++h)
        {
            auto& half = halves[h];
            const int length = static_cast<int>(half.taps.size());
            if (half.liveTap >= 0)
            {
                const float tap = half.taps[static_cast<size_t>(half.liveTap)];
                // Tap q of half h is tap 2q + h of the whole filter: with h = 1 and liveTap = 3,
                // output i is tap 7 times x[i - 7].
                const float* from = x + first - h - 2 * half.liveTap;
                for (int m = 0; m < count; ++m)
                    half.out[static_cast<size_t>(m)] = tap * from[2 * m];
            }
            else
            {
                float* samples = half.samples.data() + length - 1; // samples[-(length - 1)] onwards
                // Gathers every other sample side by side for the kernel. The oldest one read lies
                // at most numTaps() - 1 before the block, so it stays within the history.
                for (int j = -(length - 1); j < count; ++j)
                    samples[j] = x[first - h + 2 * j];
                kernel(half.taps.data(), length, samples, half.out.data(), count);
            }
        }
        for (int m = 0; m < count; ++m)
            out[first + 2 * m] =
                halves[0].out[static_cast<size_t>(m)] + halves[1].out[static_cast<size_t>(m)];

        std::copy(line + numSamples, line + numSamples + history, line);
    }
}
