#include "Teacher.h"

#include <cmath>

namespace teacher
{
namespace
{
struct Biquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;

    double process(double x) noexcept
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// RBJ cookbook band-pass (0 dB peak) and all-pass.
Biquad bandPass(double fc, double q, double fs)
{
    const double w0 = 2.0 * juce::MathConstants<double>::pi * fc / fs, alpha = std::sin(w0) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    return {alpha / a0, 0.0, -alpha / a0, -2.0 * std::cos(w0) / a0, (1.0 - alpha) / a0};
}

Biquad allPass(double fc, double q, double fs)
{
    const double w0 = 2.0 * juce::MathConstants<double>::pi * fc / fs, alpha = std::sin(w0) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    return {(1.0 - alpha) / a0, -2.0 * std::cos(w0) / a0, (1.0 + alpha) / a0, -2.0 * std::cos(w0) / a0,
            (1.0 - alpha) / a0};
}

double saturate(double x) noexcept
{
    const double magnitude = std::abs(x);
    if (magnitude <= 0.8)
        return x;
    return std::copysign(0.8 + 0.4 * std::tanh((magnitude - 0.8) / 0.4), x);
}
} // namespace

double centreFrequency(double eqInput)
{
    return 120.0 * std::pow(8000.0 / 120.0, (eqInput - 0.2) / 0.6);
}

void widen(juce::AudioBuffer<float>& stereo, double widthInput, double eqInput, double fs)
{
    const bool banded = eqInput > 0.0;
    Biquad sideBand = banded ? bandPass(centreFrequency(eqInput), 0.5, fs) : Biquad{};
    Biquad widenedBand = sideBand;
    Biquad first = allPass(400.0, 0.7, fs), second = allPass(3000.0, 0.7, fs);
    const double gain = widthInput <= 0.0 ? 1.0 + widthInput : 1.0 + 3.0 * widthInput;

    float* left = stereo.getWritePointer(0);
    float* right = stereo.getWritePointer(1);
    for (int i = 0; i < stereo.getNumSamples(); ++i)
    {
        const double mid = 0.5 * (left[i] + right[i]);
        double side = 0.5 * (left[i] - right[i]);
        const double weighted = banded ? sideBand.process(side) : side;
        side += (gain - 1.0) * weighted;
        if (widthInput > 0.0)
        {
            const double rotated = second.process(first.process(mid));
            side += 0.5 * widthInput * (banded ? widenedBand.process(rotated) : rotated);
        }
        left[i] = static_cast<float>(saturate(mid + side));
        right[i] = static_cast<float>(saturate(mid - side));
    }
}
} // namespace teacher
