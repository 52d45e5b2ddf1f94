#include "Teacher.h"

#include <cmath>
#include <complex>

namespace teacher
{
namespace
{
struct Biquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;

    // The response at a frequency given in cycles per sample.
    std::complex<double> at(double cyclesPerSample) const
    {
        const auto z = std::polar(1.0, -2.0 * juce::MathConstants<double>::pi * cyclesPerSample);
        return (b0 + b1 * z + b2 * z * z) / (1.0 + a1 * z + a2 * z * z);
    }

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

double sideGain(double widthInput)
{
    return widthInput <= 0.0 ? 1.0 + widthInput : 1.0 + 3.0 * widthInput;
}

double sideResponse(double widthInput, double eqInput, double fs, double frequency)
{
    const std::complex<double> band =
        eqInput > 0.0 ? bandPass(centreFrequency(eqInput), 0.5, fs).at(frequency / fs) : 1.0;
    return std::abs(1.0 + (sideGain(widthInput) - 1.0) * band);
}

void widen(juce::AudioBuffer<float>& stereo, double widthInput, double eqInput, double fs)
{
    const bool banded = eqInput > 0.0;
    Biquad sideBand = banded ? bandPass(centreFrequency(eqInput), 0.5, fs) : Biquad{};
    Biquad widenedBand = sideBand;
    Biquad first = allPass(400.0, 0.7, fs), second = allPass(3000.0, 0.7, fs);
    const double gain = sideGain(widthInput);

    float* left = stereo.getWritePointer(0);
    float* right = stereo.getWritePointer(1);
    for (int i = 0; i < stereo.getNumSamples(); ++i)
    {
        const double mid = 0.5 * (left[i] + right[i]);
        const double side = 0.5 * (left[i] - right[i]);
        const double rotated = widthInput > 0.0 ? second.process(first.process(mid)) : 0.0;
        const double spread = widthInput > 0.0 ? 0.5 * widthInput : 0.0;
        double widened = side;
        if (banded)
            widened += (gain - 1.0) * sideBand.process(side) + spread * widenedBand.process(rotated);
        else
            widened += (gain - 1.0) * side + spread * rotated;
        left[i] = static_cast<float>(saturate(mid + widened));
        right[i] = static_cast<float>(saturate(mid - widened));
    }
}
} // namespace teacher
