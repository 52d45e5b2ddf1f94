#include "SincResampler.h"

#include <algorithm>
#include <cmath>
#include <juce_dsp/juce_dsp.h>

namespace
{
constexpr int phases = 1024; // the fraction of a sample, rounded to 1/1024 (under -55 dB at 20 kHz)
constexpr double kaiserBeta = 5.0;

// kernel[phase * points + m]: the weight of input point (first + m) for an output that lies
// phase / phases of a sample after point (first + points / 2 - 1), for phase 0 .. phases (the
// last one a whole sample on, so a rounded-up fraction needs no special case). Each sums to 1.
const float* kernelTable()
{
    static const std::vector<float> table = [] {
        constexpr int n = SincResampler::points;
        std::vector<float> k(static_cast<size_t>((phases + 1) * n));
        for (int phase = 0; phase <= phases; ++phase)
        {
            const double frac = static_cast<double>(phase) / phases;
            double values[n], sum = 0.0;
            for (int m = 0; m < n; ++m)
            {
                const double t = (m - (n / 2 - 1)) - frac; // distance from the output, in samples
                const double x = t / (n / 2.0);
                using juce::dsp::SpecialFunctions;
                const double window = SpecialFunctions::besselI0(kaiserBeta * std::sqrt(std::max(0.0, 1.0 - x * x))) /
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

void SincResampler::prepare(int maxInputSamples, int maxOutputSamples)
{
    kernel = kernelTable();
    scratch.resize(static_cast<size_t>(historyLength + std::max(1, maxInputSamples)), 0.0f);
    table.resize(static_cast<size_t>(std::max(1, maxOutputSamples)));
    tableIn = tableOut = 0;
}

void SincResampler::reset() noexcept
{
    std::fill(scratch.begin(), scratch.end(), 0.0f);
}

void SincResampler::setExtraDelay(double samples) noexcept
{
    const auto delay = static_cast<float>(juce::jlimit(0.0, maxExtraDelay, samples));
    if (delay != extraDelay)
    {
        extraDelay = delay;
        tableIn = tableOut = 0; // rebuilt at the next call
    }
}

void SincResampler::buildTable(int numIn, int numOut) noexcept
{
    // Position j * numIn / numOut = whole + remainder / numOut, stepped exactly in integers.
    const int stepWhole = numIn / numOut;
    const int stepRemainder = numIn % numOut;
    const double toFraction = 1.0 / static_cast<double>(numOut);
    int whole = 0;
    int remainder = 0;
    for (int j = 0; j < numOut; ++j)
    {
        // The output lies at whole - latency + f (f may be negative after the extra delay).
        double f = static_cast<double>(remainder) * toFraction - extraDelay;
        const double shift = std::floor(f);
        const int phase = static_cast<int>(std::lround((f - shift) * phases));
        const int base = whole + static_cast<int>(shift) - latencyInInputSamples;
        auto& tap = table[static_cast<size_t>(j)];
        tap.first = base - (points / 2 - 1);
        tap.phase = phase;

        whole += stepWhole;
        remainder += stepRemainder;
        if (remainder >= numOut)
        {
            remainder -= numOut;
            ++whole;
        }
    }
    tableIn = numIn;
    tableOut = numOut;
}

void SincResampler::process(const float* input, int numIn, float* output, int numOut) noexcept
{
    float* x = scratch.data() + historyLength; // x[-historyLength] .. x[-1]: the previous calls
    std::copy(input, input + numIn, x);

    if (numIn != tableIn || numOut != tableOut)
        buildTable(numIn, numOut);
    for (int j = 0; j < numOut; ++j)
    {
        const auto& tap = table[static_cast<size_t>(j)];
        const float* p = x + tap.first;
        const float* w = kernel + tap.phase * points;
        // Eight running sums side by side, so the compiler keeps them in vector registers.
        static_assert(points % 8 == 0);
        float sums[8] = {};
        for (int m = 0; m < points; m += 8)
            for (int k = 0; k < 8; ++k)
                sums[k] += w[m + k] * p[m + k];
        output[j] = ((sums[0] + sums[4]) + (sums[1] + sums[5])) + ((sums[2] + sums[6]) + (sums[3] + sums[7]));
    }

    // Keep the last input samples as history (older history where the call was shorter).
    std::copy(scratch.begin() + numIn, scratch.begin() + numIn + historyLength, scratch.begin());
}
