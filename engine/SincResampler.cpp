#include "SincResampler.h"

#include <algorithm>
#include <cmath>
#include <juce_dsp/juce_dsp.h>

namespace
{
constexpr int phases = 1024; // the fraction of a sample, rounded to 1/1024 (under -55 dB at 20 kHz)
constexpr double kaiserBeta = 5.0;

// kernel[phase * points + m]: the weight of input point (first + m) for an output that lies
// phase / phases of a sample after point (first + points / 2 - 1), for phase 0 .. phases - 1.
// Each sums to 1.
const float* kernelTable()
{
    static const std::vector<float> table = []
    {
        constexpr int n = SincResampler::points;
        std::vector<float> k(static_cast<size_t>(phases * n));
        for (int phase = 0; phase < phases; ++phase)
        {
            const double frac = static_cast<double>(phase) / phases;
            double values[n], sum = 0.0;
            for (int m = 0; m < n; ++m)
            {
                const double t = (m - (n / 2 - 1)) - frac; // distance from the output, in samples
                const double x = t / (n / 2.0);
                using juce::dsp::SpecialFunctions;
                const double window =
                    SpecialFunctions::besselI0(kaiserBeta * std::sqrt(std::max(0.0, 1.0 - x * x))) /
                    SpecialFunctions::besselI0(kaiserBeta);
                const double sinc = std::abs(t) < 1e-12 ? 1.0
                                                        : std::sin(juce::MathConstants<double>::pi * t) /
                                                              (juce::MathConstants<double>::pi * t);
                values[m] = sinc * window;
                sum += values[m];
            }
            for (int m = 0; m < n; ++m)
                k[static_cast<size_t>(phase * n + m)] = static_cast<float>(values[m] / sum);
        }
        return k;
    }();
    return table.data();
}
} // namespace

void SincResampler::prepare(int maxInputSamples)
{
    kernel = kernelTable();
    scratch.resize(static_cast<size_t>(historyLength + std::max(1, maxInputSamples)), 0.0f);
}

void SincResampler::setRatio(std::int64_t newInputStep, std::int64_t newOutputStep) noexcept
{
    inputStep = std::max<std::int64_t>(1, newInputStep);
    outputStep = std::max<std::int64_t>(1, newOutputStep);
    whole = remainder = 0;
}

void SincResampler::reset() noexcept
{
    std::fill(scratch.begin(), scratch.end(), 0.0f);
    whole = remainder = 0;
}

void SincResampler::setExtraDelay(double samples) noexcept
{
    delayPhases = static_cast<int>(std::lround(juce::jlimit(0.0, maxExtraDelay, samples) * phases));
}

int SincResampler::maxOutputsFor(int numIn) const noexcept
{
    return static_cast<int>((static_cast<std::int64_t>(numIn) * outputStep + inputStep - 1) / inputStep);
}

int SincResampler::process(const float* input, int numIn, float* output, int maxOut) noexcept
{
    float* x = scratch.data() + historyLength; // x[-historyLength] .. x[-1]: the previous calls
    std::copy(input, input + numIn, x);

    const std::int64_t stepWhole = inputStep / outputStep;
    const std::int64_t stepRemainder = inputStep % outputStep;
    int count = 0;
    // An output whose newest interpolation point is input sample `whole` can be made once that
    // sample is in.
    while (count < maxOut && whole <= numIn - 1)
    {
        // The output lies at whole - latency + (position / phases): its fraction remainder /
        // outputStep rounded to a kernel phase, less the extra delay (so it may be negative).
        const int position =
            static_cast<int>((remainder * 2 * phases + outputStep) / (2 * outputStep)) - delayPhases;
        const int shift = position >= 0 ? position / phases : -((-position + phases - 1) / phases);
        const int phase = position - shift * phases;
        const int base = static_cast<int>(whole) + shift - latencyInInputSamples;
        if (phase == 0)
        {
            // On an input sample: the kernel is a unit impulse there (its other weights are
            // sinc zeros, about 1e-17), so the output is that sample.
            output[count++] = x[base];
        }
        else
        {
            const float* p = x + base - (points / 2 - 1);
            const float* w = kernel + phase * points;
            // Eight running sums side by side, so the compiler keeps them in vector registers.
            static_assert(points % 8 == 0);
            float sums[8] = {};
            for (int m = 0; m < points; m += 8)
                for (int k = 0; k < 8; ++k)
                    sums[k] += w[m + k] * p[m + k];
            output[count++] =
                ((sums[0] + sums[4]) + (sums[1] + sums[5])) + ((sums[2] + sums[6]) + (sums[3] + sums[7]));
        }

        whole += stepWhole;
        remainder += stepRemainder;
        if (remainder >= outputStep)
        {
            remainder -= outputStep;
            ++whole;
        }
    }

    // Keep the last input samples as history (older history where the call was shorter), and
    // count the stream's position from the next call's first sample.
    std::copy(scratch.begin() + numIn, scratch.begin() + numIn + historyLength, scratch.begin());
    whole -= numIn;
    return count;
}

int SincResampler::copiedInputOffset() const noexcept
{
    // Every output is a copy when the outputs' fraction never changes (outputStep 1) and the
    // extra delay is a whole number of samples; output j then copies input j * inputStep + this.
    if (outputStep != 1 || delayPhases % phases != 0)
        return noCopy;
    return -delayPhases / phases - latencyInInputSamples;
}
