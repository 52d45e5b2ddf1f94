/*
 * Measures a stereo signal in two independent passes. The first adds up the squares and cross
 * products of left and right, once on the raw samples and once behind each of four band-pass
 * filters, and turns those sums into ratios in dB and a correlation after the last sample. The
 * second builds mid and side power spectra from overlapping windows and a correlation per sliding
 * window, using the same accumulator. The JSON writer takes the finished report and prints null
 * for values at or beyond the dB limit that the ratios are clamped to.
 */
#include "StereoImage.h"

#include "Loudness.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>

namespace analysis
{
namespace
{
// Both the clamp of the ratios and the cut-off in number(), so a ratio that reaches the limit is
// printed as null. Changing it changes both.
constexpr double floorDb = 200.0;

// RBJ band-pass, 0 dB peak gain.
Biquad bandPass(double centre, double q, double fs)
{
    // The centre must lie below fs / 2, or alpha is no longer positive and the filter no longer
    // stable. The 8 kHz band therefore needs a rate above 16 kHz.
    const double w0 = 2.0 * 3.14159265358979323846 * centre / fs, alpha = std::sin(w0) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    Biquad b;
    b.b0 = alpha / a0;
    b.b1 = 0.0;
    b.b2 = -alpha / a0;
    b.a1 = -2.0 * std::cos(w0) / a0;
    b.a2 = (1.0 - alpha) / a0;
    return b;
}

// Takes energies, not amplitudes, hence the factor 10: a = 4, b = 1 gives 6.02 dB.
double ratioDb(double a, double b)
{
    // Tested first, because two empty energies are balanced (0 dB) and would otherwise be taken
    // for a full ratio by the next test.
    if (a <= 0.0 && b <= 0.0)
        return 0.0;
    if (b <= 0.0)
        return floorDb;
    if (a <= 0.0)
        return -floorDb;
    return std::clamp(10.0 * std::log10(a / b), -floorDb, floorDb);
}

// Running energies of the two channels and their cross product. Every figure follows from these
// three sums, so no samples need to be kept.
struct Sums
{
    double ll = 0.0, rr = 0.0, lr = 0.0;

    void add(double l, double r) noexcept
    {
        ll += l * l;
        rr += r * r;
        lr += l * r;
    }

    ImageFigures figures() const
    {
        ImageFigures f;
        // No signal has no image: every figure is undefined (printed "n/a", null in JSON).
        if (ll + rr <= 0.0)
        {
            const double undefined = std::numeric_limits<double>::quiet_NaN();
            return {undefined, undefined, undefined, undefined};
        }
        // With one channel silent the root would be zero, so the correlation is set to 0 instead
        // of dividing.
        f.correlation = ll > 0.0 && rr > 0.0 ? lr / std::sqrt(ll * rr) : (ll == rr ? 1.0 : 0.0);
        // The energies of (L + R) / 2 and (L - R) / 2, expanded. Left alone with ll = 1 gives mid
        // = side = 0.25: side to mid 0 dB, fold-down 10 log10(0.25 / 0.5) = -3.01 dB.
        const double mid = 0.25 * (ll + rr + 2.0 * lr), side = 0.25 * (ll + rr - 2.0 * lr);
        // For nearly equal channels the subtraction leaves a rounding residue, possibly negative.
        // Anything below a 1e-12 share of the total energy counts as no side, whatever the
        // signal's level.
        f.sideToMidDb = side <= 1e-12 * (ll + rr) ? -floorDb : ratioDb(side, mid);
        f.foldDownChangeDb = ll + rr > 0.0 ? ratioDb(mid, 0.5 * (ll + rr)) : 0.0;
        f.balanceDb = ratioDb(ll, rr);
        return f;
    }
};

// A number as JSON has it: JSON has no infinity or NaN, so a figure of no signal is null, and so
// are the floors that stand for no signal in the figures (200 dB of a ratio to nothing, the -600 dB
// of a true peak of digital silence).
std::ostringstream& number(std::ostringstream& out, double v)
{
    // The comparison is strict, so exactly 200 or -200 becomes null too.
    if (std::isfinite(v) && std::abs(v) < floorDb)
        out << v;
    else
        out << "null";
    return out;
}

void write(std::ostringstream& out, const ImageFigures& f)
{
    out << "{\"correlation\": ";
    number(out, f.correlation) << ", \"side_to_mid_db\": ";
    number(out, f.sideToMidDb) << ", \"fold_down_change_db\": ";
    number(out, f.foldDownChangeDb) << ", \"balance_db\": ";
    number(out, f.balanceDb) << "}";
}
} // namespace

double bandCentre(int band)
{
    // Equal steps in pitch: bands 0 to 3 give 120, 487, 1973 and 8000 Hz. Dividing by 3.0 keeps
    // the exponent from being an integer division.
    return 120.0 * std::pow(8000.0 / 120.0, band / 3.0);
}

Report analyse(const juce::AudioBuffer<float>& signal, double sampleRate)
{
    const int length = signal.getNumSamples();
    const float* left = signal.getReadPointer(0);
    // A mono buffer is read twice, which yields correlation 1 and balance 0 dB. The buffer needs
    // at least one channel; channels past the second are not used for the image.
    const float* right = signal.getReadPointer(signal.getNumChannels() > 1 ? 1 : 0);

    Report report;
    // Loudness is a level, not a ratio, so a mono signal is metered as one channel here and not as
    // L = R.
    LoudnessMeter loudness(sampleRate, signal.getNumChannels() > 1 ? 2 : 1);
    loudness.add(signal.getArrayOfReadPointers(), length);
    report.integratedLufs = loudness.integrated();
    report.truePeakDb = std::max(truePeakDb(left, length), truePeakDb(right, length));

    Sums broadband;
    std::array<Sums, 4> bands;
    std::array<std::array<Biquad, 2>, 4> filters;
    // The same coefficients go to both channels, so their phase shifts match and the correlation
    // within a band is preserved. Each channel still has its own filter object, as a filter
    // carries state from sample to sample.
    for (int b = 0; b < 4; ++b)
        filters[static_cast<size_t>(b)].fill(bandPass(bandCentre(b), 0.5, sampleRate));
    for (int i = 0; i < length; ++i)
    {
        const double l = left[i], r = right[i];
        broadband.add(l, r);
        for (size_t b = 0; b < 4; ++b)
            bands[b].add(filters[b][0].process(l), filters[b][1].process(r));
    }
    // Read after the loop, once the sums are complete. An empty signal leaves them at zero and its
    // figures come out as NaN.
    report.broadband = broadband.figures();
    for (size_t b = 0; b < 4; ++b)
        report.bands[b] = bands[b].figures();
    return report;
}

Series seriesOf(const juce::AudioBuffer<float>& signal, double sampleRate)
{
    const int length = signal.getNumSamples();
    const float* left = signal.getReadPointer(0);
    const float* right = signal.getReadPointer(signal.getNumChannels() > 1 ? 1 : 0);
    Series series;

    constexpr int order = 13, size = 1 << order;
    juce::dsp::FFT fft(order);
    std::vector<double> midPower(size / 2, 0.0), sidePower(size / 2, 0.0);
    // Twice the transform size, because JUCE's transform works in place and needs the extra room
    // for complex values.
    std::vector<float> frame(2 * size);
    // Frames of 8192 samples overlap by half. The max lets a shorter signal still have one frame,
    // padded with zeros; in a longer one, a tail that does not fill a frame is left out: 20000
    // samples give starts 0, 4096 and 8192.
    for (int start = 0; start + size <= std::max(length, size); start += size / 2)
        for (int which = 0; which < 2; ++which)
        {
            // The previous transform left its magnitudes in the buffer, so it is cleared and
            // refilled for mid and again for side.
            std::fill(frame.begin(), frame.end(), 0.0f);
            for (int i = 0; i < size && start + i < length; ++i)
            {
                const double hann = 0.5 - 0.5 * std::cos(2.0 * 3.14159265358979323846 * i / size);
                const double l = left[start + i], r = right[start + i];
                frame[static_cast<size_t>(i)] = static_cast<float>(hann * 0.5 * (which == 0 ? l + r : l - r));
            }
            fft.performFrequencyOnlyForwardTransform(frame.data());
            auto& power = which == 0 ? midPower : sidePower;
            for (int k = 0; k < size / 2; ++k)
                power[static_cast<size_t>(k)] += static_cast<double>(frame[static_cast<size_t>(k)]) * frame[static_cast<size_t>(k)];
        }
    const double binHz = sampleRate / size, top = std::min(20000.0, 0.5 * sampleRate);
    for (double f = 20.0; f <= top; f *= std::pow(2.0, 1.0 / 24.0))
    {
        double mid = 0.0, side = 0.0;
        int bins = 0;
        // Bins within a twelfth of an octave either side of f, plus one so that low frequencies
        // still find some, and without bin 0 (DC). At 48 kHz a bin is 5.86 Hz: f = 20 takes bins 3
        // and 4, f = 1000 takes 161 to 181.
        for (int k = std::max(1, static_cast<int>(f * std::pow(2.0, -1.0 / 12.0) / binHz));
             k <= static_cast<int>(f * std::pow(2.0, 1.0 / 12.0) / binHz) + 1 && k < size / 2; ++k, ++bins)
        {
            mid += midPower[static_cast<size_t>(k)];
            side += sidePower[static_cast<size_t>(k)];
        }
        series.frequencies.push_back(f);
        // The floor of 1e-20 turns zero power into -200 dB instead of minus infinity.
        series.midDb.push_back(10.0 * std::log10(std::max(mid / std::max(1, bins), 1e-20)));
        series.sideDb.push_back(10.0 * std::log10(std::max(side / std::max(1, bins), 1e-20)));
    }

    const int window = static_cast<int>(0.4 * sampleRate), hop = static_cast<int>(0.1 * sampleRate);
    // Whole windows only: a signal under 400 ms leaves both time vectors empty, though the spectra
    // are still filled.
    for (int start = 0; start + window <= length; start += hop)
    {
        Sums sums;
        for (int i = start; i < start + window; ++i)
            sums.add(left[i], right[i]);
        // The time is the window's middle, so the first point lies at 0.2 s. A silent window adds
        // a NaN correlation, which readers of the series must expect.
        series.seconds.push_back((start + 0.5 * window) / sampleRate);
        series.correlation.push_back(sums.figures().correlation);
    }
    return series;
}

std::string toJson(const Report& report)
{
    std::ostringstream out;
    // The format stays set on the stream and so applies to each number written below, also inside
    // write().
    out << std::fixed << std::setprecision(4);
    out << "{\"integrated_lufs\": ";
    number(out, report.integratedLufs) << ", \"true_peak_dbtp\": ";
    number(out, report.truePeakDb) << ", \"broadband\": ";
    write(out, report.broadband);
    out << ", \"bands\": {";
    for (size_t b = 0; b < 4; ++b)
    {
        out << (b > 0 ? ", " : "") << "\"" << bandNames[b] << "\": ";
        write(out, report.bands[b]);
    }
    out << "}}";
    return out.str();
}
} // namespace analysis
