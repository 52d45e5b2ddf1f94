#include "LagrangeResampler.h"

#include <algorithm>

void LagrangeResampler::prepare(int maxInputSamples, int maxOutputSamples)
{
    scratch.resize(static_cast<size_t>(historyLength + std::max(1, maxInputSamples)), 0.0f);
    table.resize(static_cast<size_t>(std::max(1, maxOutputSamples)));
    tableIn = tableOut = 0;
}

void LagrangeResampler::reset() noexcept
{
    std::fill(scratch.begin(), scratch.end(), 0.0f);
}

void LagrangeResampler::buildTable(int numIn, int numOut) noexcept
{
    // Position j * numIn / numOut = whole + remainder / numOut, stepped exactly in integers.
    const int stepWhole = numIn / numOut;
    const int stepRemainder = numIn % numOut;
    const float toFraction = 1.0f / static_cast<float>(numOut);
    int whole = 0;
    int remainder = 0;
    for (int j = 0; j < numOut; ++j)
    {
        // Lagrange weights for the points at -1, 0, 1, 2 around x[whole - 2], evaluated at f.
        const float f = static_cast<float>(remainder) * toFraction;
        const float fm1 = f - 1.0f, fm2 = f - 2.0f, fp1 = f + 1.0f;
        auto& tap = table[static_cast<size_t>(j)];
        tap.whole = whole;
        tap.c[0] = -f * fm1 * fm2 * (1.0f / 6.0f);
        tap.c[1] = fp1 * fm1 * fm2 * 0.5f;
        tap.c[2] = -fp1 * f * fm2 * 0.5f;
        tap.c[3] = fp1 * f * fm1 * (1.0f / 6.0f);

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

void LagrangeResampler::process(const float* input, int numIn, float* output, int numOut) noexcept
{
    float* x = scratch.data() + historyLength; // x[-3] .. x[-1] hold the previous call's last samples
    std::copy(input, input + numIn, x);

    if (numIn != tableIn || numOut != tableOut)
        buildTable(numIn, numOut);
    for (int j = 0; j < numOut; ++j)
    {
        const auto& tap = table[static_cast<size_t>(j)];
        const float* p = x + tap.whole - 3;
        output[j] = tap.c[0] * p[0] + tap.c[1] * p[1] + tap.c[2] * p[2] + tap.c[3] * p[3];
    }

    // Keep the last three input samples (older history where the call was shorter than that).
    std::copy(scratch.begin() + numIn, scratch.begin() + numIn + historyLength, scratch.begin());
}
