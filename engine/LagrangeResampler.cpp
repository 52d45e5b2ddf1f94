#include "LagrangeResampler.h"

#include <algorithm>

void LagrangeResampler::prepare(int maxInputSamples)
{
    scratch.resize(static_cast<size_t>(historyLength + std::max(1, maxInputSamples)), 0.0f);
}

void LagrangeResampler::reset() noexcept
{
    std::fill(scratch.begin(), scratch.end(), 0.0f);
}

void LagrangeResampler::process(const float* input, int numIn, float* output, int numOut) noexcept
{
    float* x = scratch.data() + historyLength; // x[-3] .. x[-1] hold the previous call's last samples
    std::copy(input, input + numIn, x);

    // Position j * numIn / numOut = whole + remainder / numOut, stepped exactly in integers.
    const int stepWhole = numIn / numOut;
    const int stepRemainder = numIn % numOut;
    const float toFraction = 1.0f / static_cast<float>(numOut);
    int whole = 0;
    int remainder = 0;
    for (int j = 0; j < numOut; ++j)
    {
        const float f = static_cast<float>(remainder) * toFraction;

        // Lagrange weights for the points at -1, 0, 1, 2 around x[whole - 2], evaluated at f.
        const float fm1 = f - 1.0f, fm2 = f - 2.0f, fp1 = f + 1.0f;
        const float c0 = -f * fm1 * fm2 * (1.0f / 6.0f);
        const float c1 = fp1 * fm1 * fm2 * 0.5f;
        const float c2 = -fp1 * f * fm2 * 0.5f;
        const float c3 = fp1 * f * fm1 * (1.0f / 6.0f);
        output[j] = c0 * x[whole - 3] + c1 * x[whole - 2] + c2 * x[whole - 1] + c3 * x[whole];

        whole += stepWhole;
        remainder += stepRemainder;
        if (remainder >= numOut)
        {
            remainder -= numOut;
            ++whole;
        }
    }

    // Keep the last three input samples (older history where the call was shorter than that).
    std::copy(scratch.begin() + numIn, scratch.begin() + numIn + historyLength, scratch.begin());
}
