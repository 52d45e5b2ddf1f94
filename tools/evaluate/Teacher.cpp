/*
 * Widens a stereo buffer in place by mid/side processing, and computes the matching frequency
 * responses analytically. widen() splits each frame into mid and side, adds a change to the side
 * plus, at positive width, a filtered mid, then saturates both channels. sideResponse() and
 * centredResponse() build their filters with the same helpers and describe the linear path ahead
 * of the saturation. A change to a filter's process() therefore needs the same change in its at().
 */
#include "Teacher.h"

#include <cmath>
#include <complex>

namespace teacher
{
namespace
{
// Transposed direct form II section with coefficients already divided by a0. The defaults pass the
// input through unchanged.
struct Biquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;

    // The response at a frequency given in cycles per sample.
    std::complex<double> at(double cyclesPerSample) const
    {
        // z is the one-sample delay, hence the negative angle, so b1 and a1 multiply z and b2 and
        // a2 its square.
        const auto z = std::polar(1.0, -2.0 * juce::MathConstants<double>::pi * cyclesPerSample);
        return (b0 + b1 * z + b2 * z * z) / (1.0 + a1 * z + a2 * z * z);
    }

    double process(double x) noexcept
    {
        const double y = b0 * x + z1;
        // Must run before z2 is overwritten, since it needs the previous sample's z2.
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// RBJ cookbook band-pass (0 dB peak) and all-pass.
Biquad bandPass(double fc, double q, double fs)
{
    // fc must lie between 0 and fs / 2 and q above 0. Past fs / 2 the sine turns negative, a2
    // exceeds 1 and the filter is unstable.
    const double w0 = 2.0 * juce::MathConstants<double>::pi * fc / fs, alpha = std::sin(w0) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    return {alpha / a0, 0.0, -alpha / a0, -2.0 * std::cos(w0) / a0, (1.0 - alpha) / a0};
}

// Gain is 1 at zero frequency and q at fc.
Biquad lowPass(double fc, double q, double fs)
{
    const double w0 = 2.0 * juce::MathConstants<double>::pi * fc / fs, alpha = std::sin(w0) / (2.0 * q);
    const double a0 = 1.0 + alpha, c = 1.0 - std::cos(w0);
    return {0.5 * c / a0, c / a0, 0.5 * c / a0, -2.0 * std::cos(w0) / a0, (1.0 - alpha) / a0};
}

// The widened mid D (teacher.py's CENTRED and CENTRED_OFF): sections on the mid in parallel,
// each read at its band-pass and low-pass outputs, plus a direct share. With the Width EQ off a
// third section reads the mid one sample late.
struct CentredSection
{
    double fc, q, band, low;
};
struct CentredDesign
{
    int sections;
    // Entries from index `sections` on are zero and must not reach the filter builders, where q =
    // 0 would give 0 / 0.
    CentredSection section[3];
    double direct;
};
constexpr CentredDesign centredOn{2, {{151.139, 0.787132, -0.199337, -0.220438}, {1394.83, 0.615435, -0.351003, 0.101734}, {}},
                                  0.154152};
constexpr CentredDesign centredOff{3,
                                   {{5113.95, 1.67686, -0.592637, 0.354738},
                                    {1622.66, 1.69776, -0.960519, -0.38748},
                                    {621.183, 5.65946, -0.00369314, -0.16259}},
                                   0.206496};

struct WidenedMid
{
    // Refers to one of the two constants above, which have static storage and so outlive this
    // object.
    const CentredDesign& design;
    Biquad band[3], low[3];
    double late = 0.0; // the previous mid sample, for the third section

    WidenedMid(double fs, bool eqOff) : design(eqOff ? centredOff : centredOn)
    {
        for (int k = 0; k < design.sections; ++k)
        {
            band[k] = bandPass(design.section[k].fc, design.section[k].q, fs);
            low[k] = lowPass(design.section[k].fc, design.section[k].q, fs);
        }
    }

    double process(double mid) noexcept
    {
        double out = design.direct * mid;
        for (int k = 0; k < design.sections; ++k)
        {
            const double in = k == 2 ? late : mid;
            out += design.section[k].band * band[k].process(in) + design.section[k].low * low[k].process(in);
        }
        // Stored after the loop, so the third section has already read the previous sample.
        late = mid;
        return out;
    }

    std::complex<double> at(double cyclesPerSample) const
    {
        std::complex<double> out = design.direct;
        // Matches `late` in process(): one sample of delay is a pure phase turn.
        const auto delay = std::polar(1.0, -2.0 * juce::MathConstants<double>::pi * cyclesPerSample);
        for (int k = 0; k < design.sections; ++k)
            out += (k == 2 ? delay : 1.0) *
                   (design.section[k].band * band[k].at(cyclesPerSample) + design.section[k].low * low[k].at(cyclesPerSample));
        return out;
    }
};

double saturate(double x) noexcept
{
    const double magnitude = std::abs(x);
    if (magnitude <= 0.8)
        return x;
    return std::copysign(0.8 + 0.4 * std::tanh((magnitude - 0.8) / 0.4), x);
}
} // namespace

// Geometric sweep: 0.2 gives 120 Hz, 0.5 about 980 Hz, 0.8 gives 8000 Hz. Inputs outside that span
// are extrapolated, not clamped.
double centreFrequency(double eqInput)
{
    return 120.0 * std::pow(8000.0 / 120.0, (eqInput - 0.2) / 0.6);
}

// -1 gives 0 (side removed), 0 gives 1, 1 gives 4; the two slopes meet at 0.
double sideGain(double widthInput)
{
    return widthInput <= 0.0 ? 1.0 + widthInput : 1.0 + 3.0 * widthInput;
}

double sideResponse(double widthInput, double eqInput, double fs, double frequency)
{
    const std::complex<double> band =
        eqInput > 0.0 ? bandPass(centreFrequency(eqInput), 0.5, fs).at(frequency / fs) : 1.0;
    // Only the change in gain is banded: at width 1 the side is raised to 4 at the band's centre
    // and stays near 1 far from it.
    return std::abs(1.0 + (sideGain(widthInput) - 1.0) * band);
}

std::complex<double> centredResponse(double widthInput, double eqInput, double fs, double frequency)
{
    if (widthInput <= 0.0)
        return 0.0;
    // With the Width EQ on the band weights the widened mid as it weights the side.
    const std::complex<double> band =
        eqInput > 0.0 ? bandPass(centreFrequency(eqInput), 0.5, fs).at(frequency / fs) : 1.0;
    return widthInput * band * WidenedMid(fs, eqInput <= 0.0).at(frequency / fs);
}

// Needs at least two channels. Filter states start at zero on every call, so a signal split over
// several calls would not be filtered continuously.
void widen(juce::AudioBuffer<float>& stereo, double widthInput, double eqInput, double fs)
{
    const bool banded = eqInput > 0.0;
    Biquad sideBand = banded ? bandPass(centreFrequency(eqInput), 0.5, fs) : Biquad{};
    WidenedMid widenedMid(fs, !banded);
    const double gain = sideGain(widthInput);
    const double spread = widthInput > 0.0 ? widthInput : 0.0;

    float* left = stereo.getWritePointer(0);
    float* right = stereo.getWritePointer(1);
    for (int i = 0; i < stereo.getNumSamples(); ++i)
    {
        const double mid = 0.5 * (left[i] + right[i]);
        const double side = 0.5 * (left[i] - right[i]);
        // What the Width adds, the side's change and the widened mid, through the band weight.
        double added = (gain - 1.0) * side;
        if (spread > 0.0)
            added += spread * widenedMid.process(mid);
        // One filter serves both additions because they share the same band weight; the original
        // side bypasses it.
        const double widened = side + (banded ? sideBand.process(added) : added);
        // The widened part enters the channels with opposite signs, so before saturation left +
        // right remains 2 * mid.
        left[i] = static_cast<float>(saturate(mid + widened));
        right[i] = static_cast<float>(saturate(mid - widened));
    }
}
} // namespace teacher
