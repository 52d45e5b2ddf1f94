// brevane-evaluate: the acceptance table A1 to A8 of the width models, each figure with its
// target and pass or fail. A1 is measured on the network itself at its model rate; A2 to A8
// through the real processor (gains 0 dB, "Bypass" off) at host rates 44100, 48000 and 96000 Hz,
// on material this tool makes (never used in training), aligned by the latency the processor
// reports.
//
//   brevane-evaluate [--fast] [--models LOW.json HIGH.json] [--teacher]
//
// --fast measures a few grid points on short material. --teacher measures the reference widener
// itself in place of the processor (a check of the measurements: the teacher meets every target).
// Exits 1 when a figure misses its target.
#include "BinaryData.h"
#include "FactoryPresets.h"
#include "PluginProcessor.h"
#include "SincResampler.h"
#include "Teacher.h"
#include "WidthEngine.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <iomanip>
#include <iostream>
#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>
#include <numeric>
#include <optional>

namespace
{
struct Setting
{
    float width;
    int eq; // 0: Width EQ switch off, else Width EQ 1 .. 4
};

double decibels(double ratio)
{
    return 10.0 * std::log10(std::max(ratio, 1e-30));
}

enum class Kind
{
    programme, // smoothed noise with partly correlated channels and a few panned harmonic tones
    mono,      // the same smoothed noise in both channels
    noise      // independent smoothed noise per channel: side and mid alike at every frequency
};

// Stereo material at fs, scaled to -18 dBFS RMS.
juce::AudioBuffer<float> material(double fs, int length, int seed, Kind kind = Kind::programme)
{
    juce::AudioBuffer<float> out(2, length);
    juce::Random random(seed);
    double a[2] = {}, b[2] = {};
    const double smooth = 1.0 - std::exp(-2.0 * juce::MathConstants<double>::pi * 6000.0 / fs);
    double phases[3] = {};
    const double freqs[3] = {110.0 * (1 + seed % 3), 440.0 + 13.0 * (seed % 7), 1870.0};
    const double pans[3] = {0.5, 0.15, 0.8};
    for (int i = 0; i < length; ++i)
    {
        const double common = random.nextDouble() * 2.0 - 1.0;
        double x[2];
        for (int c = 0; c < 2; ++c)
        {
            const double own = random.nextDouble() * 2.0 - 1.0;
            const double raw =
                kind == Kind::mono ? common : (kind == Kind::noise ? own : 0.6 * common + 0.8 * own);
            a[c] += smooth * (raw - a[c]);
            b[c] += smooth * (a[c] - b[c]);
            x[c] = b[c];
        }
        if (kind == Kind::programme)
            for (int v = 0; v < 3; ++v)
            {
                phases[v] += 2.0 * juce::MathConstants<double>::pi * freqs[v] / fs;
                const double tone = 0.3 * (std::sin(phases[v]) + 0.4 * std::sin(2.0 * phases[v]));
                x[0] += std::cos(pans[v] * juce::MathConstants<double>::halfPi) * tone;
                x[1] += std::sin(pans[v] * juce::MathConstants<double>::halfPi) * tone;
            }
        out.setSample(0, i, static_cast<float>(x[0]));
        out.setSample(1, i, static_cast<float>(kind == Kind::mono ? x[0] : x[1]));
    }
    double energy = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            energy += out.getSample(c, i) * out.getSample(c, i);
    out.applyGain(static_cast<float>(std::pow(10.0, -18.0 / 20.0) / std::sqrt(energy / (2.0 * length))));
    return out;
}

double sideToMid(const juce::AudioBuffer<float>& x, int start = 0)
{
    double side = 0.0, mid = 0.0;
    for (int i = start; i < x.getNumSamples(); ++i)
    {
        const double l = x.getSample(0, i), r = x.getSample(1, i);
        mid += (l + r) * (l + r);
        side += (l - r) * (l - r);
    }
    return decibels(side / mid);
}

// How far a centred source leans: left over right energy (dB) per band, from the two channels'
// power spectra (bin k at k fs / size, bins 1 .. size / 2 - 1) weighted as pink noise's power is
// (1 / f per bin): responses to an impulse are weighted so, spectra of pink noise already are. Broadband is 20 Hz to 20 kHz, "low" 20 to 150 Hz, the octaves centred on
// 31.5 Hz .. 16 kHz and the third-octaves on 20 Hz .. 20 kHz (bands beyond the spectrum's top
// are left out).
struct Balance
{
    double broadband = 0.0, low = 0.0, octave = 0.0, third = 0.0; // the largest |lean| of each kind
    double octaveAt = 0.0, thirdAt = 0.0;                           // where the worst octave / third sits

    bool spectraArePink = false;

    double lean(const std::vector<double>& left, const std::vector<double>& right, double binHz, double from,
                double to) const
    {
        double l = 0.0, r = 0.0;
        for (size_t k = 1; k < left.size(); ++k)
        {
            const double f = static_cast<double>(k) * binHz;
            if (f >= from && f < to)
            {
                const double weight = spectraArePink ? 1.0 : 1.0 / f;
                l += left[k] * weight;
                r += right[k] * weight;
            }
        }
        return l > 0.0 && r > 0.0 ? 10.0 * std::log10(l / r) : 0.0;
    }

    void add(const std::vector<double>& left, const std::vector<double>& right, double binHz)
    {
        const double top = binHz * static_cast<double>(left.size());
        broadband = std::max(broadband, std::abs(lean(left, right, binHz, 20.0, std::min(20000.0, top))));
        low = std::max(low, std::abs(lean(left, right, binHz, 20.0, 150.0)));
        for (double centre = 31.5; centre < 17000.0; centre *= 2.0)
            if (centre * std::sqrt(2.0) <= top)
            {
                const double v = std::abs(lean(left, right, binHz, centre / std::sqrt(2.0), centre * std::sqrt(2.0)));
                if (v > octave)
                {
                    octave = v;
                    octaveAt = centre;
                }
            }
        for (int n = 0; n <= 30; ++n)
        {
            const double centre = 20.0 * std::pow(2.0, n / 3.0), edge = std::pow(2.0, 1.0 / 6.0);
            if (centre * edge > top)
                break;
            const double v = std::abs(lean(left, right, binHz, centre / edge, centre * edge));
            if (v > third)
            {
                third = v;
                thirdAt = centre;
            }
        }
    }
};

// The power spectrum (bins 0 .. 2^order / 2 - 1) of the signal x(i), averaged over the
// Hann-windowed frames of 2^order samples, half a frame apart, from `first` while they end within
// `length`.
template <typename Signal>
std::vector<double> averagedPower(int order, int first, int length, Signal x)
{
    const int size = 1 << order;
    juce::dsp::FFT fft(order);
    std::vector<double> power(static_cast<size_t>(size / 2), 0.0);
    std::vector<float> frame(2 * static_cast<size_t>(size));
    for (int start = first; start + size <= length; start += size / 2)
    {
        for (int i = 0; i < size; ++i)
            frame[static_cast<size_t>(i)] = static_cast<float>(
                (0.5 - 0.5 * std::cos(2.0 * juce::MathConstants<double>::pi * i / size)) * x(start + i));
        std::fill(frame.begin() + size, frame.end(), 0.0f);
        fft.performFrequencyOnlyForwardTransform(frame.data());
        for (int k = 0; k < size / 2; ++k)
            power[static_cast<size_t>(k)] +=
                static_cast<double>(frame[static_cast<size_t>(k)]) * frame[static_cast<size_t>(k)];
    }
    return power;
}

// A pair's mid and side from `first` on, as averaged power spectra (2^order points, see
// averagedPower), and their energies within a frequency range.
struct MidSideSpectra
{
    MidSideSpectra(const juce::AudioBuffer<float>& out, double rate, int order, int first)
        : mid(averagedPower(order, first, out.getNumSamples(),
                            [&out](int i) { return 0.5 * (out.getSample(0, i) + out.getSample(1, i)); })),
          side(averagedPower(order, first, out.getNumSamples(),
                             [&out](int i) { return 0.5 * (out.getSample(0, i) - out.getSample(1, i)); })),
          binHz(rate / (1 << order))
    {
    }

    // The mid's and the side's energy in the bins from 1 on whose frequency is in [low, high).
    std::pair<double, double> between(double low, double high) const
    {
        double midEnergy = 0.0, sideEnergy = 0.0;
        for (size_t k = 1; k < mid.size(); ++k)
            if (const double f = static_cast<double>(k) * binHz; f >= low && f < high)
            {
                midEnergy += mid[k];
                sideEnergy += side[k];
            }
        return {midEnergy, sideEnergy};
    }

    std::vector<double> mid, side;
    double binHz;
};

class Evaluator
{
public:
    Evaluator(bool fastRun, bool teacherOnly, const std::string& low, const std::string& high,
              const std::string& rate44)
        : fast(fastRun), teacherMode(teacherOnly), lowDocument(low), highDocument(high), rate44Document(rate44)
    {
    }

    bool run()
    {
        if (!teacherMode)
            a1();
        for (const double rate : {44100.0, 48000.0, 96000.0})
            hostFigures(rate);
        for (const double rate : {44100.0, 48000.0, 96000.0})
            colourFigures(rate);
        if (!teacherMode)
            sideGainFigures();
        centredFigures();
        for (const double rate : {44100.0, 48000.0, 96000.0})
            centredFiguresThroughTheProcessor(rate);
        return failures == 0;
    }

private:
    // A figure against its target. An open goal (one the models do not reach yet) prints whether
    // it is met ("met" / "not yet") and never fails the run.
    void report(const juce::String& id, const juce::String& figure, double value, const juce::String& target,
                bool pass, std::optional<bool> openGoalMet = std::nullopt)
    {
        std::cout << std::left << std::setw(4) << id << std::setw(58) << figure << std::right << std::setw(10)
                  << std::fixed << std::setprecision(4) << value << "   " << std::left << std::setw(22)
                  << target
                  << (openGoalMet.has_value() ? (*openGoalMet ? "met" : "not yet") : (pass ? "pass" : "FAIL"))
                  << std::endl;
        if (!pass)
            ++failures;
    }

    std::vector<Setting> grid() const
    {
        std::vector<Setting> points;
        const std::vector<float> widths =
            fast ? std::vector<float>{-15, 0, 15} : std::vector<float>{-15, -10, -5, 0, 5, 10, 15};
        const std::vector<int> eqs = fast ? std::vector<int>{0, 3} : std::vector<int>{0, 1, 2, 3, 4};
        for (float w : widths)
            for (int e : eqs)
                points.push_back({w, e});
        return points;
    }

    // The network (input kernel and cell, from a clean state) over a stereo buffer in place at its
    // model rate, with the weights the generator gives for the control inputs.
    static void runNetwork(WidthModel& model, double fs, juce::AudioBuffer<float>& buffer, float eqInput,
                           float widthInput)
    {
        const int length = buffer.getNumSamples();
        ConvInStage conv;
        conv.prepare(*model.data, fs, length, 2);
        conv.process(buffer, length);
        model.generator.generate(eqInput, widthInput);
        cellkernel::PackedWeights weights;
        packWeights(model.generator.ih(), model.generator.hh(), weights);
        model.cell.prepare(2, length);
        model.cell.processBlock(buffer.getArrayOfWritePointers(), length, weights);
    }

    // The models measured at their own rates: 0 the low-rate (96 kHz), 1 the high-rate (192 kHz)
    // and, when there is one, 2 the 88.2 kHz model of the 44.1 kHz family.
    std::vector<int> models() const
    {
        return rate44Document.empty() ? std::vector<int>{0, 1} : std::vector<int>{0, 1, 2};
    }
    static double modelRate(int which) { return which == 1 ? 192000.0 : (which == 2 ? 88200.0 : 96000.0); }
    static juce::String modelRateName(int which) { return which == 1 ? "192" : (which == 2 ? "88.2" : "96"); }

    // Loads the document of model `which` (as models()); returns its rate.
    double loadModel(WidthModel& model, int which) const
    {
        model.parse(which == 1 ? highDocument : (which == 2 ? rate44Document : lowDocument));
        model.load();
        return modelRate(which);
    }

    // A1: the network (input kernel and cell) at its model rate against the teacher.
    void a1()
    {
        for (const int which : models())
        {
            WidthModel model;
            const double fs = loadModel(model, which);
            const int length = static_cast<int>(fs * (fast ? 0.25 : 1.0));
            std::vector<double> esr;
            for (const auto& point : grid())
            {
                auto input = material(fs, length, 4000 + static_cast<int>(esr.size()));
                auto target = input;
                const double w = static_cast<double>(static_cast<float>(point.width / 15.0));
                const double e =
                    point.eq == 0 ? 0.0 : static_cast<double>(static_cast<float>(point.eq / 5.0));
                teacher::widen(target, w, e, fs);

                runNetwork(model, fs, input, static_cast<float>(e), static_cast<float>(w));

                double err = 0.0, ref = 0.0;
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < length; ++i)
                    {
                        const double d = input.getSample(c, i) - target.getSample(c, i);
                        err += d * d;
                        ref += static_cast<double>(target.getSample(c, i)) * target.getSample(c, i);
                    }
                esr.push_back(err / (ref + 1e-20));
            }
            std::sort(esr.begin(), esr.end());
            const double median = esr[esr.size() / 2], worst = esr.back();
            const juce::String name = modelRateName(which) + " kHz model";
            report("A1", "network ESR against the teacher, median (" + name + ")", median, "<= 0.01",
                   median <= 0.01);
            report("A1", "network ESR against the teacher, worst (" + name + ")", worst, "<= 0.03",
                   worst <= 0.03);
        }
    }

    // The reference widener is defined at the model rate, twice the host's (44.1 and 48 kHz to
    // 88.2 and 96 kHz, 96 to 192 kHz): the signal goes up 2:1, through it, and back, by a
    // linear-phase windowed-sinc half-band filter whose delay is taken out. Run at the host's rate
    // instead, its sections would sit where the bilinear transform moves them there.
    static void widenAtTheModelRate(juce::AudioBuffer<float>& x, double widthInput, double eqInput, double rate)
    {
        constexpr int half = 128, taps = 2 * half + 1; // delay: half samples at the doubled rate
        const ResamplerDesign design{2 * half, 0.25, 10.0};
        std::vector<double> h(taps);
        for (int k = 0; k < taps; ++k)
            h[static_cast<size_t>(k)] = design.at(k - half);
        const int n = x.getNumSamples(), up = 2 * n + taps;
        juce::AudioBuffer<float> doubled(x.getNumChannels(), up);
        for (int c = 0; c < x.getNumChannels(); ++c)
            for (int i = 0; i < up; ++i)
            {
                double acc = 0.0; // zeros between the samples, the filter's gain 2
                for (int k = i & 1; k < taps; k += 2) // the taps that land on input samples
                    if (const int j = i - k; j >= 0 && j < 2 * n)
                        acc += 2.0 * h[static_cast<size_t>(k)] * x.getSample(c, j / 2);
                doubled.setSample(c, i, static_cast<float>(acc));
            }
        teacher::widen(doubled, widthInput, eqInput, 2.0 * rate);
        for (int c = 0; c < x.getNumChannels(); ++c)
            for (int i = 0; i < n; ++i)
            {
                // Output i sits at doubled index 2 i + 2 half (both filters' delays).
                double acc = 0.0;
                for (int k = 0; k < taps; ++k)
                    if (const int j = 2 * i + 2 * half - k; j >= 0 && j < up)
                        acc += h[static_cast<size_t>(k)] * doubled.getSample(c, j);
                x.setSample(c, i, static_cast<float>(acc));
            }
    }

    // The processor's output for `input`, lined up with it by the reported latency.
    juce::AudioBuffer<float> render(double rate, const juce::AudioBuffer<float>& input, Setting s,
                                    const FactoryPreset* preset = nullptr)
    {
        if (teacherMode)
        {
            auto out = input;
            const float width = preset != nullptr ? preset->width : s.width;
            const int eq =
                preset != nullptr ? (preset->widthEqSwitch ? juce::roundToInt(preset->widthEq) : 0) : s.eq;
            out.applyGain(std::pow(10.0f, (preset != nullptr ? preset->inputGain : 0.0f) / 20.0f));
            widenAtTheModelRate(out, static_cast<float>(width / 15.0), eq == 0 ? 0.0 : static_cast<float>(eq / 5.0),
                                rate);
            out.applyGain(std::pow(10.0f, (preset != nullptr ? preset->outputGain : 0.0f) / 20.0f));
            return out;
        }
        VelmoraAudioProcessor processor;
        processor.getWidthEngine().loadModels(lowDocument, highDocument, rate44Document);
        auto set = [&](const char* id, float v) { setParameterValue(processor.valueTreeState, id, v); };
        if (preset != nullptr)
        {
            set(ParamIds::inputGain, preset->inputGain);
            set(ParamIds::outputGain, preset->outputGain);
            set(ParamIds::width, preset->width);
            set(ParamIds::widthEq, preset->widthEq);
            set(ParamIds::widthEqSwitch, preset->widthEqSwitch ? 1.0f : 0.0f);
        }
        else
        {
            set(ParamIds::width, s.width);
            set(ParamIds::widthEq, s.eq == 0 ? 3.0f : static_cast<float>(s.eq));
            set(ParamIds::widthEqSwitch, s.eq == 0 ? 0.0f : 1.0f);
        }
        processor.prepareToPlay(rate, 512);
        const int latency = processor.getLatencySamples();
        const int length = input.getNumSamples();
        juce::AudioBuffer<float> work(2, length + latency);
        work.clear();
        for (int c = 0; c < 2; ++c)
            work.copyFrom(c, 0, input, c, 0, length);
        juce::MidiBuffer midi;
        for (int position = 0; position < work.getNumSamples(); position += 512)
        {
            juce::AudioBuffer<float> block(work.getArrayOfWritePointers(), 2, position,
                                           std::min(512, work.getNumSamples() - position));
            processor.processBlock(block, midi);
        }
        juce::AudioBuffer<float> out(2, length);
        for (int c = 0; c < 2; ++c)
            out.copyFrom(c, 0, work, c, latency, length);
        return out;
    }

    void hostFigures(double rate)
    {
        const juce::String at = " @ " + juce::String(rate / 1000.0, 1) + " kHz";
        const int length = static_cast<int>(rate * (fast ? 0.5 : 2.0));
        const int settle = static_cast<int>(rate * 0.05); // skip the start from silence
        const auto input = material(rate, length, 77);

        // A2: mono fold-down residual at every grid point.
        double worstFold = -1e9;
        for (const auto& point : grid())
        {
            const auto out = render(rate, input, point);
            double err = 0.0, ref = 0.0;
            for (int i = settle; i < length; ++i)
            {
                const double m = 0.5 * (input.getSample(0, i) + input.getSample(1, i));
                const double d = 0.5 * (out.getSample(0, i) + out.getSample(1, i)) - m;
                err += d * d;
                ref += m * m;
            }
            worstFold = std::max(worstFold, decibels(err / ref));
        }
        report("A2", "mono fold-down residual, worst grid point (dB)" + at, worstFold, "<= -30 dB",
               worstFold <= -30.0);

        // A3: Width 0 with the EQ on and off.
        double worstResidual = -1e9, worstLevel = 0.0;
        for (const int eq : {0, 3})
        {
            const auto out = render(rate, input, {0.0f, eq});
            double err = 0.0, ref = 0.0, outEnergy = 0.0;
            for (int c = 0; c < 2; ++c)
                for (int i = settle; i < length; ++i)
                {
                    const double d = out.getSample(c, i) - input.getSample(c, i);
                    err += d * d;
                    ref += static_cast<double>(input.getSample(c, i)) * input.getSample(c, i);
                    outEnergy += static_cast<double>(out.getSample(c, i)) * out.getSample(c, i);
                }
            worstResidual = std::max(worstResidual, decibels(err / ref));
            const double level = decibels(outEnergy / ref);
            if (std::abs(level) > std::abs(worstLevel))
                worstLevel = level;
        }
        report("A3", "Width 0: output against input, residual (dB)" + at, worstResidual, "<= -30 dB",
               worstResidual <= -30.0);
        report("A3", "Width 0: level difference (dB)" + at, worstLevel, "within +-0.5 dB",
               std::abs(worstLevel) <= 0.5);

        // A11: the Default setting on programme with peaks at -6 dBFS passes unchanged. The
        // material is first low-passed to 19 kHz (the chain is flat to 20 kHz and stops what it
        // cannot carry without folding), and the output is compared with that.
        {
            auto programme = material(rate, length, 78);
            // A Kaiser-windowed sinc (beta 12: stop band below -110 dB), half-amplitude at
            // 19.25 kHz, transition about 0.5 kHz each side.
            const int order = static_cast<int>(std::ceil(7.0 * rate / 1000.0)) & ~1;
            const ResamplerDesign lowPass{order, 19250.0 / rate, 12.0};
            std::vector<double> h(static_cast<size_t>(order + 1));
            for (int k = 0; k <= order; ++k)
                h[static_cast<size_t>(k)] = lowPass.at(k - order / 2.0);
            juce::AudioBuffer<float> limited(2, length);
            float peak = 0.0f;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                {
                    double sum = 0.0;
                    for (int k = 0; k <= std::min(order, i); ++k)
                        sum += h[static_cast<size_t>(k)] * programme.getSample(c, i - k);
                    limited.setSample(c, i, static_cast<float>(sum));
                    peak = std::max(peak, std::abs(static_cast<float>(sum)));
                }
            limited.applyGain(std::pow(10.0f, -6.0f / 20.0f) / peak);
            const auto out = render(rate, limited, {0.0f, 3}, findFactoryPreset("Default"));
            // The last 50 ms are left out: there the chain's linear-phase filters already see the
            // silence after the input.
            const int ending = static_cast<int>(rate * 0.05);
            double err = 0.0, ref = 0.0;
            for (int c = 0; c < 2; ++c)
                for (int i = settle + order; i < length - ending; ++i)
                {
                    const double d = out.getSample(c, i) - limited.getSample(c, i);
                    err += d * d;
                    ref += static_cast<double>(limited.getSample(c, i)) * limited.getSample(c, i);
                }
            report("A11", "Default, -6 dBFS peak programme to 20 kHz: residual (dB)" + at,
                   decibels(err / ref), "<= -70 dB", decibels(err / ref) <= -70.0);
        }

        // A4: Width -15 with the EQ off folds to mono.
        const double mono = sideToMid(render(rate, input, {-15.0f, 0}), settle);
        report("A4", "Width -15, EQ off: side-to-mid ratio (dB)" + at, mono, "<= -30 dB", mono <= -30.0);

        // A5: side-to-mid change against the input over Width -15 .. 15.
        const double inputRatio = sideToMid(input, settle);
        double previous = -1e9, atFifteen = 0.0;
        bool increasing = true;
        for (int w = -15; w <= 15; w += fast ? 5 : 1)
        {
            const double change =
                sideToMid(render(rate, input, {static_cast<float>(w), 0}), settle) - inputRatio;
            increasing = increasing && change > previous;
            previous = change;
            atFifteen = change;
        }
        report("A5", "side-to-mid change strictly increasing over Width" + at, increasing ? 1.0 : 0.0,
               "yes (1)", increasing);
        report("A5", "side-to-mid change at Width 15 (dB)" + at, atFifteen, ">= +9 dB", atFifteen >= 9.0);

        // A6: EQ on, Width 10: where the side gain peaks for Width EQ 1 .. 4.
        double previousPeak = 0.0;
        for (int eq = 1; eq <= 4; ++eq)
        {
            const double peak = sideGainPeak(rate, eq);
            const double fc = teacher::centreFrequency(eq / 5.0);
            const bool within = std::abs(std::log2(peak / fc)) <= 0.5 && peak > previousPeak;
            previousPeak = peak;
            report("A6", "Width 10, Width EQ " + juce::String(eq) + ": largest side gain at (Hz)" + at, peak,
                   "~" + juce::String(juce::roundToInt(fc)) + " Hz, rising", within);
        }

        // A7: a mono input at Width 15, EQ off, gets decorrelated; the fold-down still holds.
        const auto monoInput = material(rate, length, 78, Kind::mono);
        const auto wide = render(rate, monoInput, {15.0f, 0});
        double lr = 0.0, ll = 0.0, rr = 0.0, err = 0.0, ref = 0.0;
        for (int i = settle; i < length; ++i)
        {
            const double l = wide.getSample(0, i), r = wide.getSample(1, i);
            lr += l * r;
            ll += l * l;
            rr += r * r;
            const double d = 0.5 * (l + r) - monoInput.getSample(0, i);
            err += d * d;
            ref += static_cast<double>(monoInput.getSample(0, i)) * monoInput.getSample(0, i);
        }
        const double correlation = lr / std::sqrt(ll * rr + 1e-30);
        report("A7", "mono input, Width 15: inter-channel correlation" + at, correlation, "<= 0.7",
               correlation <= 0.7);
        report("A7", "mono input, Width 15: fold-down residual (dB)" + at, decibels(err / ref), "<= -30 dB",
               decibels(err / ref) <= -30.0);

        // A8: "More Color" on a -6 dBFS 1 kHz sine: audible, moderate distortion.
        const double thd = moreColorDistortion(rate);
        report("A8", "\"More Color\", -6 dBFS 1 kHz sine: THD (%)" + at, thd, "0.5 .. 10 %",
               thd >= 0.5 && thd < 10.0);
    }

    // Frequency of the largest side gain (output side over input side, smoothed over a sixth of
    // an octave) with EQ on at Width 10.
    double sideGainPeak(double rate, int eq)
    {
        const int order = 13, size = 1 << order;
        const int length = size * (fast ? 8 : 24);
        auto input = material(rate, length, 90 + eq, Kind::noise);
        const auto out = render(rate, input, {10.0f, eq});
        auto sideOf = [](const juce::AudioBuffer<float>& x)
        { return [&x](int i) { return 0.5 * (x.getSample(0, i) - x.getSample(1, i)); }; };
        const auto inPower = averagedPower(order, size, length, sideOf(input));
        const auto outPower = averagedPower(order, size, length, sideOf(out));
        double bestGain = -1.0, bestFrequency = 0.0;
        for (double f = 60.0; f <= std::min(16000.0, rate * 0.4); f *= std::pow(2.0, 1.0 / 24.0))
        {
            double num = 0.0, den = 0.0;
            for (int k = 1; k < size / 2; ++k)
            {
                const double fk = k * rate / size;
                if (fk >= f * std::pow(2.0, -1.0 / 12.0) && fk <= f * std::pow(2.0, 1.0 / 12.0))
                {
                    num += outPower[static_cast<size_t>(k)];
                    den += inPower[static_cast<size_t>(k)];
                }
            }
            if (den > 0.0 && num / den > bestGain)
            {
                bestGain = num / den;
                bestFrequency = f;
            }
        }
        return bestFrequency;
    }

    // C4: the network's side gain (a side-only impulse through input kernel and cell at the model
    // rate) against the reference widener's, S + (g - 1) B(S), over 20 Hz to 20 kHz, at every
    // reachable setting (Width in steps of 1, Width EQ off or in steps of 0.1; --fast: a few).
    // Levels below -30 dB count as -30 dB (Width -15 takes the side away altogether).
    void sideGainFigures()
    {
        for (const int which : models())
        {
            WidthModel model;
            const double fs = loadModel(model, which);
            constexpr int order = 14, size = 1 << order;
            constexpr float amplitude = 1.0e-3f;
            juce::dsp::FFT fft(order);
            std::vector<int> widths, eqTenths; // eq 0: off
            for (int w = -15; w <= 15; w += fast ? 15 : 1)
                widths.push_back(w);
            eqTenths.push_back(0);
            for (int e = 10; e <= 40; e += fast ? 15 : 1)
                eqTenths.push_back(e);
            double worst = 0.0;
            juce::String where;
            for (const int w : widths)
                for (const int eqTenth : eqTenths)
                {
                    const auto inputs = WidthEngine::controlInputsFor(static_cast<float>(w), eqTenth / 10.0f,
                                                                      eqTenth > 0 ? 1.0f : 0.0f);
                    juce::AudioBuffer<float> signal(2, size);
                    signal.clear();
                    signal.setSample(0, 0, amplitude);
                    signal.setSample(1, 0, -amplitude);
                    runNetwork(model, fs, signal, inputs.eqInput, inputs.widthInput);
                    std::vector<float> frame(2 * size, 0.0f);
                    for (int i = 0; i < size; ++i)
                        frame[static_cast<size_t>(i)] =
                            0.5f * (signal.getSample(0, i) - signal.getSample(1, i)) / amplitude;
                    fft.performFrequencyOnlyForwardTransform(frame.data());

                    for (int k = static_cast<int>(20.0 * size / fs) + 1;
                         k <= static_cast<int>(20000.0 * size / fs); ++k)
                    {
                        const double target =
                            teacher::sideResponse(inputs.widthInput, inputs.eqInput, fs, k * fs / size);
                        const double floor = 0.0316; // -30 dB: mono, as A4 counts it
                        const double deviation =
                            std::abs(20.0 * std::log10(std::max(frame[static_cast<size_t>(k)],
                                                                static_cast<float>(floor)) /
                                                       std::max(target, floor)));
                        if (deviation > worst)
                        {
                            worst = deviation;
                            where = "Width " + juce::String(w) + ", EQ " +
                                    (eqTenth > 0 ? juce::String(eqTenth / 10.0, 1) : "off") + ", " +
                                    juce::String(juce::roundToInt(k * fs / size)) + " Hz";
                        }
                    }
                }
            report("C4",
                   "side gain against the target, worst (dB) (" + modelRateName(which) +
                       " kHz model)",
                   worst, "<= 1 dB", worst <= 1.0);
            std::cout << "      (at " << where << ")" << std::endl;
        }
    }

    void reportBalance(const juce::String& what, const Balance& b)
    {
        report("A12", "centred source: L/R, broadband (dB)" + what, b.broadband, "<= 0.5 dB", b.broadband <= 0.5);
        report("A12", "centred source: L/R, below 150 Hz (dB)" + what, b.low, "<= 0.5 dB", b.low <= 0.5);
        report("A12", "centred source: L/R, worst octave (dB)" + what, b.octave, "<= 3 dB", b.octave <= 3.0);
        std::cout << "      (octave at " << b.octaveAt << " Hz; worst third-octave " << std::setprecision(2)
                  << b.third << " dB at " << juce::roundToInt(b.thirdAt) << " Hz)" << std::setprecision(4)
                  << std::endl;
    }

    // A12 at every reachable setting (Width in steps of 1, Width EQ off or in steps of 0.1; --fast: a
    // few): the left and right responses to a centred impulse (L = R) through the network at its
    // model rate (or the reference widener's own), weighted as pink noise.
    void centredFigures()
    {
        for (const int which : models())
        {
            WidthModel model;
            const double fs = teacherMode ? modelRate(which) : loadModel(model, which);
            constexpr int order = 16, size = 1 << order;
            constexpr float amplitude = 1.0e-3f;
            juce::dsp::FFT fft(order);
            Balance balance;
            struct ToneLean
            {
                double lean = 0.0, frequency = 0.0;
                int eqTenth = 0;
            } toneLean[2];
            for (int w = 1; w <= 15; w += (fast && w < 10) ? 9 : (fast ? 5 : 1))
                for (int eqTenth = 0; eqTenth <= 40; eqTenth += (eqTenth == 0 ? 10 : (fast ? 15 : 1)))
                {
                    const auto inputs = WidthEngine::controlInputsFor(static_cast<float>(w), eqTenth / 10.0f,
                                                                      eqTenth > 0 ? 1.0f : 0.0f);
                    std::vector<double> power[2];
                    if (teacherMode)
                        for (auto& p : power)
                            p.assign(size / 2, 0.0);
                    if (teacherMode)
                        for (int k = 1; k < size / 2; ++k)
                        {
                            const auto h = teacher::centredResponse(inputs.widthInput, inputs.eqInput, fs, k * fs / size);
                            power[0][static_cast<size_t>(k)] = std::norm(1.0 + h);
                            power[1][static_cast<size_t>(k)] = std::norm(1.0 - h);
                        }
                    else
                    {
                        juce::AudioBuffer<float> signal(2, size);
                        signal.clear();
                        signal.setSample(0, 0, amplitude);
                        signal.setSample(1, 0, amplitude);
                        runNetwork(model, fs, signal, inputs.eqInput, inputs.widthInput);
                        for (int c = 0; c < 2; ++c)
                        {
                            std::vector<float> frame(2 * size, 0.0f);
                            std::copy(signal.getReadPointer(c), signal.getReadPointer(c) + size, frame.begin());
                            fft.performFrequencyOnlyForwardTransform(frame.data());
                            power[c].resize(size / 2);
                            for (int k = 0; k < size / 2; ++k)
                                power[c][static_cast<size_t>(k)] =
                                    static_cast<double>(frame[static_cast<size_t>(k)]) * frame[static_cast<size_t>(k)];
                        }
                    }
                    balance.add(power[0], power[1], fs / size);
                    if (w == 10 || w == 15)
                    {
                        // A centred sine at each bin from 150 Hz to 16 kHz: its left over right.
                        auto& worst = toneLean[w == 10 ? 0 : 1];
                        for (int k = 1; k < size / 2; ++k)
                        {
                            const double f = k * fs / size;
                            if (f < 150.0 || f > 16000.0)
                                continue;
                            const double lean = std::abs(decibels(power[0][static_cast<size_t>(k)] /
                                                                  std::max(power[1][static_cast<size_t>(k)], 1e-30)));
                            if (lean > worst.lean)
                                worst = {lean, f, eqTenth};
                        }
                    }
                }
            reportBalance(" (" + modelRateName(which) + " kHz " +
                              (teacherMode ? "reference)" : "model)"),
                          balance);
            const juce::String modelName = " (" + modelRateName(which) + " kHz " + (teacherMode ? "reference)" : "model)");
            for (int k = 0; k < 2; ++k)
            {
                const auto& worst = toneLean[k];
                const bool met = worst.lean <= 6.0;
                report("A14", juce::String("centred sine 150 Hz-16 kHz, Width ") + (k == 0 ? "10" : "15") +
                                  ": largest L/R (dB)" + modelName,
                       worst.lean, k == 0 ? "<= 6 dB" : "<= 6 dB (aim)", k == 0 ? met : true,
                       k == 0 ? std::nullopt : std::optional<bool>(met));
                std::cout << "      (at " << juce::roundToInt(worst.frequency) << " Hz, "
                          << (worst.eqTenth == 0 ? juce::String("EQ off") : "Width EQ " + juce::String(worst.eqTenth / 10.0, 1))
                          << ")" << std::endl;
            }
        }
    }

    // A12 as a user measures it: mono pink noise at -18 dBFS RMS through the processor at a few
    // settings (the widest ones, where a lean is largest), the channels' spectra averaged over
    // Hann-windowed frames.
    void centredFiguresThroughTheProcessor(double rate)
    {
        constexpr int order = 15, size = 1 << order;
        const int length = size * (fast ? 6 : 24);
        juce::AudioBuffer<float> pink(2, length);
        {
            // Paul Kellet's pink filter on white noise (within 0.05 dB of 1/f above 9 Hz at 44.1 kHz).
            juce::Random random(12);
            double b[7] = {};
            double energy = 0.0;
            for (int i = 0; i < length; ++i)
            {
                const double white = random.nextDouble() * 2.0 - 1.0;
                b[0] = 0.99886 * b[0] + white * 0.0555179;
                b[1] = 0.99332 * b[1] + white * 0.0750759;
                b[2] = 0.96900 * b[2] + white * 0.1538520;
                b[3] = 0.86650 * b[3] + white * 0.3104856;
                b[4] = 0.55000 * b[4] + white * 0.5329522;
                b[5] = -0.7616 * b[5] - white * 0.0168980;
                const double x = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + white * 0.5362;
                b[6] = white * 0.115926;
                pink.setSample(0, i, static_cast<float>(x));
                energy += x * x;
            }
            pink.applyGain(0, 0, length, static_cast<float>(std::pow(10.0, -18.0 / 20.0) / std::sqrt(energy / length)));
            pink.copyFrom(1, 0, pink, 0, 0, length);
        }
        struct Case
        {
            juce::String name;
            Setting setting;
            const FactoryPreset* preset;
        };
        std::vector<Case> cases = {{"Width 15, EQ off", {15.0f, 0}, nullptr}};
        if (!fast)
            cases.insert(cases.end(), {{"Width 5, EQ off", {5.0f, 0}, nullptr},
                                       {"Width 10, EQ off", {10.0f, 0}, nullptr},
                                       {"Width 15, EQ 1", {15.0f, 1}, nullptr},
                                       {"Width 15, EQ 4", {15.0f, 4}, nullptr},
                                       {"\"Extremely Wide\"", {}, findFactoryPreset("Extremely Wide")}});
        Balance balance;
        balance.spectraArePink = true;
        juce::String worstCase;
        for (const auto& c : cases)
        {
            const auto out = render(rate, pink, c.setting, c.preset);
            const int first = static_cast<int>(rate * 0.1);
            const std::vector<double> power[2] = {
                averagedPower(order, first, length, [&out](int i) { return out.getSample(0, i); }),
                averagedPower(order, first, length, [&out](int i) { return out.getSample(1, i); })};
            if (c.preset == nullptr && c.setting.width == 15.0f && c.setting.eq == 0)
                reportMonoSourceWidening(out, rate, rate * 0.1);
            // The chain stops what lies above 20 kHz; the broadband figure ends there.
            const double octaveBefore = balance.octave;
            balance.add(power[0], power[1], rate / size);
            if (balance.octave > octaveBefore)
                worstCase = c.name;
            Balance one;
            one.spectraArePink = true;
            one.add(power[0], power[1], rate / size);
            std::cout << "      (" << c.name << ": broadband " << std::setprecision(2) << one.broadband
                      << ", below 150 Hz " << one.low << ", worst octave " << one.octave << ", worst third "
                      << one.third << " dB)" << std::setprecision(4) << std::endl;
        }
        reportBalance(" @ " + juce::String(rate / 1000.0, 1) + " kHz", balance);
        std::cout << "      (worst octave in " << worstCase << ")" << std::endl;
        reportBandFollowing(rate, pink);
    }

    // A13: with the Width EQ on, a mono source widens in the chosen band. Mono pink noise at
    // Width 15 in each band: the third-octave (20 Hz - 20 kHz) where the output's side over mid
    // is largest, for bands 2 to 4 within half an octave of the band's centre; for band 1 (LF,
    // where a centred bass stays mono) the side over mid above 1 kHz.
    void reportBandFollowing(double rate, const juce::AudioBuffer<float>& pink)
    {
        const juce::String at = " @ " + juce::String(rate / 1000.0, 1) + " kHz";
        for (int band = 1; band <= 4; ++band)
        {
            const MidSideSpectra spectra(render(rate, pink, {15.0f, band}, nullptr), rate, 14,
                                         static_cast<int>(rate * 0.1));
            auto ratioBetween = [&](double low, double high)
            {
                const auto [mid, side] = spectra.between(low, high);
                return mid > 0.0 ? decibels(side / mid) : -300.0;
            };
            const double fc = teacher::centreFrequency(band / 5.0);
            if (band == 1)
            {
                const double top = ratioBetween(1000.0, std::min(20000.0, rate / 2.0));
                report("A13", "mono pink, Width 15, Width EQ 1: side/mid above 1 kHz (dB)" + at, top, "<= -20 dB",
                       top <= -20.0);
                continue;
            }
            double peak = -1000.0, peakAt = 0.0;
            for (double centre = 20.0; centre <= 20000.0 && centre * std::pow(2.0, 1.0 / 6.0) < rate / 2.0;
                 centre *= std::pow(2.0, 1.0 / 3.0))
                if (const double level = ratioBetween(centre / std::pow(2.0, 1.0 / 6.0), centre * std::pow(2.0, 1.0 / 6.0));
                    level > peak)
                {
                    peak = level;
                    peakAt = centre;
                }
            const double octaves = std::abs(std::log2(peakAt / fc));
            report("A13", "mono pink, Width 15, Width EQ " + juce::String(band) + ": largest side/mid from fc (oct)" + at,
                   octaves, "<= 0.5 octave", octaves <= 0.5);
            std::cout << "      (largest at " << juce::roundToInt(peakAt) << " Hz, " << std::setprecision(1) << peak
                      << " dB; fc " << juce::roundToInt(fc) << " Hz)" << std::setprecision(4) << std::endl;
        }
    }

    // How much a centred source widens: the output's side over its mid in each octave (the two
    // from Hann-windowed frames' spectra), how evenly between 500 Hz and 8 kHz, and the
    // inter-channel correlation, for mono pink noise at Width 15 with the Width EQ off.
    void reportMonoSourceWidening(const juce::AudioBuffer<float>& out, double rate, double skip)
    {
        const int start0 = static_cast<int>(skip);
        const MidSideSpectra spectra(out, rate, 14, start0);
        std::vector<double> levels;
        juce::String line;
        for (double centre = 62.5; centre < 17000.0 && centre * std::sqrt(2.0) < rate / 2.0; centre *= 2.0)
        {
            const auto [mid, side] = spectra.between(centre / std::sqrt(2.0), centre * std::sqrt(2.0));
            const double level = decibels(side / std::max(mid, 1e-30));
            line << (line.isEmpty() ? "" : ", ") << juce::String(centre >= 1000.0 ? centre / 1000.0 : centre, 0)
                 << (centre >= 1000.0 ? " k " : " ") << juce::String(level, 1);
            if (centre >= 500.0 && centre <= 8000.0)
                levels.push_back(level);
        }
        double ll = 0.0, rr = 0.0, lr = 0.0;
        for (int i = start0; i < out.getNumSamples(); ++i)
        {
            const double l = out.getSample(0, i), r = out.getSample(1, i);
            ll += l * l;
            rr += r * r;
            lr += l * r;
        }
        const double correlation = lr / std::sqrt(ll * rr + 1e-30);
        const auto [weakest, strongest] = std::minmax_element(levels.begin(), levels.end());
        const juce::String at = " @ " + juce::String(rate / 1000.0, 1) + " kHz";
        report("M1", "mono pink, Width 15 EQ off: side/mid, weakest octave 0.5-8k (dB)" + at, *weakest, ">= -12 dB",
               *weakest >= -12.0);
        report("M2", "same: spread between the octaves 0.5-8 kHz (dB)" + at, *strongest - *weakest, "<= 8 dB",
               *strongest - *weakest <= 8.0);
        // An open goal: more decorrelation than this pulls the mono fold-down of recorded music aside
        // (tools/training/README.md).
        report("M3", "same: inter-channel correlation" + at, correlation, "<= 0.75 (open)", true, correlation <= 0.75);
        std::cout << "      (side/mid per octave, dB: " << line << ")" << std::endl;
    }

    // A sine at the given peak level (dBFS) and frequency (moved onto an FFT bin), stereo,
    // through the processor (or the teacher) with a factory preset; 2^15 samples of the left
    // output, taken 0.2 s after the start and 50 ms before the end (render lines the output up
    // with the input, so its last samples come from filters that already see the silence after
    // the input: a window over them measures that edge as noise).
    std::vector<float> sineThrough(double rate, double levelDb, double frequency, const FactoryPreset* preset,
                                   bool throughTeacher, double& onBin)
    {
        constexpr int size = 1 << 15;
        const int margin = static_cast<int>(rate * 0.05);
        const int length = size + static_cast<int>(rate * 0.2) + margin;
        onBin = std::round(frequency * size / rate) * rate / size;
        const double amplitude = std::pow(10.0, levelDb / 20.0);
        juce::AudioBuffer<float> sine(2, length);
        for (int i = 0; i < length; ++i)
            for (int c = 0; c < 2; ++c)
                sine.setSample(c, i,
                               static_cast<float>(amplitude * std::sin(2.0 * juce::MathConstants<double>::pi *
                                                                       onBin * i / rate)));
        const bool saved = teacherMode;
        teacherMode = throughTeacher || teacherMode;
        const auto out = render(rate, sine, {}, preset);
        teacherMode = saved;
        return std::vector<float>(out.getReadPointer(0, length - margin - size),
                                  out.getReadPointer(0, length - margin));
    }

    // Power spectrum of 2^15 samples with a window (rectangular: for a sine exactly on a bin,
    // whose every component is then on a bin too; else 4-term Blackman-Harris).
    static std::vector<double> spectrum(const std::vector<float>& x, bool rectangular)
    {
        constexpr int order = 15, size = 1 << order;
        juce::dsp::FFT fft(order);
        std::vector<float> frame(2 * size, 0.0f);
        for (int i = 0; i < size; ++i)
        {
            const double t = 2.0 * juce::MathConstants<double>::pi * i / size;
            const double w = rectangular ? 1.0
                                         : 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) -
                                               0.01168 * std::cos(3 * t);
            frame[static_cast<size_t>(i)] = static_cast<float>(w * x[static_cast<size_t>(i)]);
        }
        fft.performFrequencyOnlyForwardTransform(frame.data());
        std::vector<double> power(size / 2);
        for (int k = 0; k < size / 2; ++k)
            power[static_cast<size_t>(k)] =
                static_cast<double>(frame[static_cast<size_t>(k)]) * frame[static_cast<size_t>(k)];
        return power;
    }

    // THD (harmonics 2 to 10) or THD+N (everything from 20 Hz to 20 kHz but the tone) of a 1 kHz
    // sine, in percent of the tone.
    double distortion(double rate, double levelDb, const FactoryPreset* preset, bool withNoise,
                      bool throughTeacher = false)
    {
        constexpr int size = 1 << 15;
        double frequency = 0.0;
        const auto power =
            spectrum(sineThrough(rate, levelDb, 1000.0, preset, throughTeacher, frequency), true);
        const int bin = juce::roundToInt(frequency * size / rate);
        double rest = 0.0;
        if (withNoise)
        {
            for (int k = static_cast<int>(20.0 * size / rate) + 1;
                 k <= static_cast<int>(20000.0 * size / rate); ++k)
                if (k != bin)
                    rest += power[static_cast<size_t>(k)];
        }
        else
            for (int h = 2; h <= 10 && h * bin < size / 2; ++h)
                rest += power[static_cast<size_t>(h * bin)];
        return 100.0 * std::sqrt(rest / power[static_cast<size_t>(bin)]);
    }

    double moreColorDistortion(double rate)
    {
        return distortion(rate, -6.0, findFactoryPreset("More Color"), false);
    }

    // The largest component below a high sine (from 20 Hz to 200 Hz under the tone), in dBFS:
    // at the host rate nothing may lie there but what folded.
    double aliasBelow(double rate, double levelDb, double frequency, const FactoryPreset* preset)
    {
        constexpr int size = 1 << 15;
        double onBin = 0.0;
        const auto power = spectrum(sineThrough(rate, levelDb, frequency, preset, false, onBin), false);
        double largest = 1e-30;
        for (int k = static_cast<int>(20.0 * size / rate) + 1;
             k < static_cast<int>((onBin - 200.0) * size / rate); ++k)
            largest = std::max(largest, power[static_cast<size_t>(k)]);
        // A 0 dBFS sine's bin: amplitude N/2 times the window's mean, 0.35875.
        const double fullScale = 0.5 * size * 0.35875;
        return 10.0 * std::log10(largest / (fullScale * fullScale));
    }

    // The colour: how clean the default setting stays and how "More Color" bends (C1 to C3).
    void colourFigures(double rate)
    {
        const juce::String at = " @ " + juce::String(rate / 1000.0, 1) + " kHz";
        const auto* standard = findFactoryPreset("Default");
        const auto* colour = findFactoryPreset("More Color");
        // Harmonics (THD) are the colour; THD+N adds what else the chain leaves (at 44.1 kHz the
        // rate conversion's residue, about -102 dB).
        const std::pair<double, double> levels[] = {{-18.0, 0.001}, {-6.0, 0.01}};
        for (const auto& [level, limit] : levels)
        {
            const double harmonics = distortion(rate, level, standard, false);
            report("C1", "Default, 1 kHz " + juce::String(level, 0) + " dBFS: THD (%)" + at, harmonics,
                   "<= " + juce::String(limit, 3) + " %", harmonics <= limit);
            const double withNoise = distortion(rate, level, standard, true);
            report("C1", "Default, 1 kHz " + juce::String(level, 0) + " dBFS: THD+N (%)" + at, withNoise,
                   "<= " + juce::String(limit, 3) + " %", withNoise <= limit);
        }
        const double full = distortion(rate, 0.0, standard, false);
        const double teacherFull = distortion(rate, 0.0, standard, false, true);
        report("C1", "Default, 1 kHz 0 dBFS: THD (%)" + at, full,
               "<= target's " + juce::String(teacherFull, 3) + " %", full <= teacherFull);
        for (const double level : {-18.0, -6.0, 0.0})
        {
            const double coloured = distortion(rate, level, colour, true);
            report("C2", "\"More Color\", 1 kHz " + juce::String(level, 0) + " dBFS: THD+N (%)" + at,
                   coloured, level == -6.0 ? "0.5 .. 10 %" : "(reported)",
                   level != -6.0 || (coloured >= 0.5 && coloured < 10.0));
        }
        double worst = -999.0, worstFull = -999.0, where = 0.0, whereFull = 0.0;
        for (const double f : fast
                                  ? std::vector<double>{15000.0, 19000.0}
                                  : std::vector<double>{10000.0, 12000.0, 15000.0, 17000.0, 19000.0, 20000.0})
        {
            if (f >= 0.45 * rate)
                continue;
            const double six = aliasBelow(rate, -6.0, f, colour);
            const double zero = aliasBelow(rate, 0.0, f, colour);
            if (six > worst)
                worst = six, where = f;
            if (zero > worstFull)
                worstFull = zero, whereFull = f;
        }
        report("C3",
               "\"More Color\", -6 dBFS 10-20 kHz: alias below (dBFS, " + juce::String(where / 1000.0, 0) +
                   " kHz)" + at,
               worst, "<= -70 dBFS (open)", true, worst <= -70.0);
        report("C3",
               "\"More Color\", 0 dBFS 10-20 kHz: alias below (dBFS, " + juce::String(whereFull / 1000.0, 0) +
                   " kHz)" + at,
               worstFull, "(reported)", true);
    }

    bool fast;
    bool teacherMode;
    std::string lowDocument, highDocument, rate44Document;
    int failures = 0;
};

std::string readFile(const char* path)
{
    const juce::File file =
        juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(path));
    if (!file.existsAsFile())
        throw std::runtime_error("no such file: " + file.getFullPathName().toStdString());
    return file.loadFileAsString().toStdString();
}
} // namespace

int main(int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    bool fast = false, teacherOnly = false;
    std::string low(BinaryData::params_48x2_json, static_cast<size_t>(BinaryData::params_48x2_jsonSize));
    std::string high(BinaryData::params_96x2_json, static_cast<size_t>(BinaryData::params_96x2_jsonSize));
    std::string rate44(BinaryData::params_44x2_json, static_cast<size_t>(BinaryData::params_44x2_jsonSize));
    try
    {
        for (int i = 1; i < argc; ++i)
        {
            const juce::String arg(argv[i]);
            if (arg == "--fast")
                fast = true;
            else if (arg == "--teacher")
                teacherOnly = true;
            else if (arg == "--models" && i + 2 < argc)
            {
                // Other documents: the 88.2 kHz one when a third is given, else none (44.1 kHz
                // hosts then use the low-rate model).
                low = readFile(argv[++i]);
                high = readFile(argv[++i]);
                rate44.clear();
                if (i + 1 < argc && !juce::String(argv[i + 1]).startsWith("--"))
                    rate44 = readFile(argv[++i]);
            }
            else
            {
                std::cerr << "usage: brevane-evaluate [--fast] [--models LOW.json HIGH.json [RATE44.json]] [--teacher]"
                          << std::endl;
                return 2;
            }
        }
        Evaluator evaluator(fast, teacherOnly, low, high, rate44);
        return evaluator.run() ? 0 : 1;
    }
    catch (const std::exception& e)
    {
        std::cerr << "brevane-evaluate: " << e.what() << std::endl;
        return 2;
    }
}
