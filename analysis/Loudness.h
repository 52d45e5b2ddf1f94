// Loudness and true peak of ITU-R BS.1770-4 (EBU R 128 integrated loudness), computed offline on
// whole signals. GUI-free: the renderer's analysis uses it, and so can anything that links the
// engine. Not for the audio thread (it keeps every gating block).
#pragma once

#include <array>
#include <vector>

namespace analysis
{
// One second-order section, direct form I in double precision.
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    double process(double x) noexcept
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The K-weighting of BS.1770-4 (the pre-filter's high shelf, then the RLB high-pass) at any
// sample rate: the analog prototypes whose bilinear transform at 48 kHz gives the standard's
// coefficients, transformed at the rate asked.
std::array<Biquad, 2> kWeighting(double sampleRate);

// Integrated loudness (LUFS) of channels weighted 1 (left, right, centre): 400 ms blocks every
// 100 ms, the absolute gate at -70 LUFS and the relative gate 10 LU below the gated mean.
// -inf for a signal with no block above the absolute gate.
class LoudnessMeter
{
public:
    LoudnessMeter(double sampleRate, int numChannels);

    // Adds samples (channel pointers, `count` samples each) to the measurement.
    void add(const float* const* channels, int count);

    double integrated() const { return integratedAtGain(0.0); }
    // The integrated loudness of the same samples each times a gain (dB): the gates see the
    // blocks at that level, so a gain can move blocks across the absolute gate.
    double integratedAtGain(double gainDb) const;

private:
    std::vector<std::array<Biquad, 2>> filters;
    int quarterLength;     // samples in 100 ms
    int inQuarter = 0;     // samples summed into the current quarter
    double quarterSum = 0; // the current quarter's weighted squares, all channels
    std::vector<double> quarters; // mean square of each finished 100 ms quarter
};

// True peak (dBTP) of one channel: BS.1770-4 Annex 2's 4x oversampling, by a 64-point
// windowed-sinc interpolator.
double truePeakDb(const float* samples, int count);
} // namespace analysis
