/*
 * Measures loudness and true peak of whole signals. Samples pass through two filter sections per
 * channel, and their squares, summed over all channels, become one mean per 100 ms quarter. Gating
 * waits until a reading is asked for and works on the stored quarters, so one measurement can be
 * read at several gains. Filter state and the unfinished quarter carry over between calls, so a
 * signal may arrive in pieces of any size. The true peak is a separate calculation that keeps no
 * state.
 */
#include "Loudness.h"

#include "SincResampler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace analysis
{
std::array<Biquad, 2> kWeighting(double sampleRate)
{
    // BS.1770-4's pre-filter (a high shelf of about +4 dB above 1.5 kHz) and RLB high-pass, as
    // analog prototypes (centre, gain, Q); at 48 kHz they give the standard's Table 1 and 2.
    const double pi = 3.14159265358979323846;
    std::array<Biquad, 2> k;
    {
        const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        // The tangent prewarps the corner, so the bilinear transform puts it at f0 at any rate
        // above twice f0.
        const double w = std::tan(pi * f0 / sampleRate);
        const double vh = std::pow(10.0, gainDb / 20.0), vb = std::pow(vh, 0.4996667741545416);
        const double a0 = 1.0 + w / q + w * w;
        k[0].b0 = (vh + vb * w / q + w * w) / a0;
        k[0].b1 = 2.0 * (w * w - vh) / a0;
        k[0].b2 = (vh - vb * w / q + w * w) / a0;
        k[0].a1 = 2.0 * (w * w - 1.0) / a0;
        k[0].a2 = (1.0 - w / q + w * w) / a0;
    }
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double w = std::tan(pi * f0 / sampleRate);
        const double a0 = 1.0 + w / q + w * w;
        // The numerator is not divided by a0, which leaves a passband gain of a0, about 1.005 at
        // 48 kHz.
        k[1].b0 = 1.0;
        k[1].b1 = -2.0;
        k[1].b2 = 1.0;
        k[1].a1 = 2.0 * (w * w - 1.0) / a0;
        k[1].a2 = (1.0 - w / q + w * w) / a0;
    }
    return k;
}

LoudnessMeter::LoudnessMeter(double sampleRate, int numChannels)
    : filters(static_cast<size_t>(std::max(1, numChannels)), kWeighting(sampleRate)),
      quarterLength(std::max(1, static_cast<int>(std::lround(sampleRate * 0.1))))
{
}

void LoudnessMeter::add(const float* const* channels, int count)
{
    for (int i = 0; i < count; ++i)
    {
        for (size_t c = 0; c < filters.size(); ++c)
        {
            const double y = filters[c][1].process(filters[c][0].process(channels[c][i]));
            quarterSum += y * y;
        }
        if (++inQuarter == quarterLength)
        {
            // Divided by the samples per channel, not by the channel count: channel powers add, so
            // two identical channels read 3 dB above one.
            quarters.push_back(quarterSum / quarterLength);
            quarterSum = 0.0;
            inQuarter = 0;
        }
    }
}

double LoudnessMeter::integratedAtGain(double gainDb) const
{
    auto lufs = [](double meanSquare) { return -0.691 + 10.0 * std::log10(meanSquare); };
    // The filters are linear, so scaling the stored energies equals scaling the samples before
    // them.
    const double energyGain = std::pow(10.0, gainDb / 10.0);
    // 400 ms blocks overlapping by 75 %: four consecutive quarters each.
    std::vector<double> blocks;
    // Fewer than four finished quarters give no block, and the reading is then -inf; an unfinished
    // quarter is not counted.
    for (size_t q = 3; q < quarters.size(); ++q)
        blocks.push_back(energyGain * (quarters[q - 3] + quarters[q - 2] + quarters[q - 1] + quarters[q]) / 4.0);
    auto gatedMean = [&](double threshold, int& kept)
    {
        double sum = 0.0;
        kept = 0;
        for (const double z : blocks)
            if (z > 0.0 && lufs(z) > threshold)
            {
                sum += z;
                ++kept;
            }
        // Energies are averaged, not decibels: blocks at -20 and -30 LUFS give about -22.6.
        return kept > 0 ? sum / kept : 0.0;
    };
    int kept = 0;
    const double absolute = gatedMean(-70.0, kept);
    if (kept == 0)
        return -std::numeric_limits<double>::infinity();
    const double relative = gatedMean(lufs(absolute) - 10.0, kept);
    return kept > 0 ? lufs(relative) : -std::numeric_limits<double>::infinity();
}

double truePeakDb(const float* samples, int count)
{
    // 4x oversampling as BS.1770-4 Annex 2 asks, with a longer interpolator than its 48-tap
    // example (whose response droops near the Nyquist frequency and under-reads bright peaks by
    // a few tenths of a dB): a 64-point Kaiser-windowed sinc per interpolated position.
    if (count <= 0)
        return -std::numeric_limits<double>::infinity();
    constexpr int points = 64, half = points / 2;
    const ResamplerDesign design{points, 0.5, 10.0};
    std::array<std::array<double, points>, 3> phases{};
    for (int p = 0; p < 3; ++p)
        for (int j = 0; j < points; ++j)
            phases[static_cast<size_t>(p)][static_cast<size_t>(j)] = design.at((j - half + 1) - (p + 1) / 4.0);
    double peak = 0.0;
    for (int n = 0; n < count; ++n)
    {
        peak = std::max(peak, std::abs(static_cast<double>(samples[n])));
        for (const auto& kernel : phases)
        {
            double y = 0.0;
            for (int j = 0; j < points; ++j)
            {
                const int i = n + j - half + 1;
                // Samples beyond either end count as zero.
                if (i >= 0 && i < count)
                    y += kernel[static_cast<size_t>(j)] * samples[i];
            }
            peak = std::max(peak, std::abs(y));
        }
    }
    // The floor makes digital silence read -600 dB, while an empty signal gives -inf.
    return 20.0 * std::log10(std::max(peak, 1e-30));
}

} // namespace analysis
