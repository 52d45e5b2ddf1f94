// The offline analysis: loudness against an independent implementation (libebur128) and the
// standard's own reference, the stereo image of signals whose figures are known.
#include "Loudness.h"
#include "StereoImage.h"
#include "TestHelpers.h"

#include <ebur128.h>
#include <gtest/gtest.h>

namespace
{
double ebur128Integrated(const juce::AudioBuffer<float>& signal, double rate)
{
    const auto channels = static_cast<unsigned>(signal.getNumChannels());
    ebur128_state* state = ebur128_init(channels, static_cast<unsigned long>(rate), EBUR128_MODE_I);
    std::vector<float> interleaved(static_cast<size_t>(signal.getNumSamples()) * channels);
    for (int i = 0; i < signal.getNumSamples(); ++i)
        for (unsigned c = 0; c < channels; ++c)
            interleaved[static_cast<size_t>(i) * channels + c] = signal.getSample(static_cast<int>(c), i);
    ebur128_add_frames_float(state, interleaved.data(), static_cast<size_t>(signal.getNumSamples()));
    double loudness = 0.0;
    ebur128_loudness_global(state, &loudness);
    ebur128_destroy(&state);
    return loudness;
}

// Noise with a level that steps (so both gates matter), two partly correlated channels.
juce::AudioBuffer<float> steppedNoise(double rate, int seconds)
{
    const int length = static_cast<int>(rate) * seconds;
    auto a = makeNoise(2, length, 0.25f, 3);
    for (int i = 0; i < length; ++i)
    {
        const float gain = (i / static_cast<int>(rate)) % 3 == 0 ? 0.05f : ((i / static_cast<int>(rate)) % 3 == 1 ? 1.0f : 0.002f);
        a.setSample(0, i, a.getSample(0, i) * gain);
        a.setSample(1, i, (0.5f * a.getSample(0, i) + 0.5f * a.getSample(1, i)) * gain);
    }
    return a;
}

TEST(Analysis, IntegratedLoudnessAgreesWithAnIndependentMeter)
{
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        const auto signal = steppedNoise(rate, 9);
        analysis::LoudnessMeter meter(rate, 2);
        meter.add(signal.getArrayOfReadPointers(), signal.getNumSamples());
        EXPECT_NEAR(meter.integrated(), ebur128Integrated(signal, rate), 0.02) << rate;
    }
    // The standard's check: a 997 Hz sine at 0 dBFS peak in both channels of a stereo pair reads
    // +3.01 LUFS less the 3.01 dB of a sine's mean square, 0.0 LUFS within 0.1 (BS.1770-4, 2.5).
    auto sine = makeSine(2, 48000 * 5, 997.0 / 48000.0, 1.0f);
    analysis::LoudnessMeter meter(48000.0, 2);
    meter.add(sine.getArrayOfReadPointers(), sine.getNumSamples());
    EXPECT_NEAR(meter.integrated(), 0.0, 0.1);
    // Silence has no loudness.
    juce::AudioBuffer<float> silence(2, 48000);
    silence.clear();
    analysis::LoudnessMeter quiet(48000.0, 2);
    quiet.add(silence.getArrayOfReadPointers(), silence.getNumSamples());
    EXPECT_TRUE(std::isinf(quiet.integrated()));
}

struct ImageCase
{
    const char* name;
    std::function<void(juce::AudioBuffer<float>&)> make; // from independent noise in both channels
    double correlation, foldDownChangeDb, balanceDb, sideToMidDb, tolerance;
};

TEST(Analysis, StereoImageOfKnownSignals)
{
    const ImageCase cases[] = {
        {"mono", [](auto& b) { b.copyFrom(1, 0, b, 0, 0, b.getNumSamples()); }, 1.0, 0.0, 0.0, -200.0, 1e-6},
        {"anti-phase",
         [](auto& b)
         {
             b.copyFrom(1, 0, b, 0, 0, b.getNumSamples());
             b.applyGain(1, 0, b.getNumSamples(), -1.0f);
         },
         -1.0, -200.0, 0.0, 200.0, 1e-6},
        {"uncorrelated", [](auto&) {}, 0.0, -3.01, 0.0, 0.0, 0.1},
        {"hard left", [](auto& b) { b.clear(1, 0, b.getNumSamples()); }, 0.0, -3.01, 200.0, 0.0, 1e-6},
        {"right 6 dB lower",
         [](auto& b)
         {
             b.copyFrom(1, 0, b, 0, 0, b.getNumSamples());
             b.applyGain(1, 0, b.getNumSamples(), 0.5f);
         },
         1.0, -0.46, 6.02, -9.54, 0.01},
    };
    for (const auto& c : cases)
    {
        auto signal = makeNoise(2, 96000, 0.3f, 17);
        c.make(signal);
        const auto report = analysis::analyse(signal, 48000.0);
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(report.broadband.correlation, c.correlation, std::max(c.tolerance, 0.01));
        EXPECT_NEAR(report.broadband.foldDownChangeDb, c.foldDownChangeDb, std::max(c.tolerance, 0.02));
        EXPECT_NEAR(report.broadband.balanceDb, c.balanceDb, std::max(c.tolerance, 0.05));
        EXPECT_NEAR(report.broadband.sideToMidDb, c.sideToMidDb, std::max(c.tolerance, 0.05));
        // Each band sees the same image as the whole for signals that are the same at every frequency.
        for (const auto& band : report.bands)
            EXPECT_NEAR(band.correlation, c.correlation, 0.05);
    }
}

TEST(Analysis, BandsSeeWhereTheImageChanges)
{
    // Left and right equal below 300 Hz, independent above: the LF band reads mono, HF uncorrelated.
    const double rate = 48000.0;
    auto signal = makeNoise(2, 4 * 48000, 0.3f, 5);
    juce::AudioBuffer<float> low(1, signal.getNumSamples());
    low.copyFrom(0, 0, signal, 0, 0, signal.getNumSamples());
    analysis::Biquad lp1, lp2, hp1, hp2;
    for (auto* f : {&lp1, &lp2}) // second-order Butterworth low-pass at 300 Hz, twice
    {
        const double w = std::tan(3.141592653589793 * 300.0 / rate), q = 0.7071, a0 = 1 + w / q + w * w;
        f->b0 = w * w / a0;
        f->b1 = 2 * w * w / a0;
        f->b2 = w * w / a0;
        f->a1 = 2 * (w * w - 1) / a0;
        f->a2 = (1 - w / q + w * w) / a0;
    }
    for (auto* f : {&hp1, &hp2})
    {
        const double w = std::tan(3.141592653589793 * 3000.0 / rate), q = 0.7071, a0 = 1 + w / q + w * w;
        f->b0 = 1 / a0;
        f->b1 = -2 / a0;
        f->b2 = 1 / a0;
        f->a1 = 2 * (w * w - 1) / a0;
        f->a2 = (1 - w / q + w * w) / a0;
    }
    for (int i = 0; i < signal.getNumSamples(); ++i)
    {
        const auto common = static_cast<float>(lp2.process(lp1.process(low.getSample(0, i))));
        signal.setSample(0, i, common + static_cast<float>(hp1.process(signal.getSample(0, i))));
        signal.setSample(1, i, common + static_cast<float>(hp2.process(signal.getSample(1, i))));
    }
    const auto report = analysis::analyse(signal, rate);
    EXPECT_GT(report.bands[0].correlation, 0.85);
    EXPECT_LT(std::abs(report.bands[3].correlation), 0.1);
    EXPECT_GT(report.bands[0].correlation, report.bands[1].correlation);
    EXPECT_GT(report.bands[1].correlation, report.bands[3].correlation);
}

TEST(Analysis, TruePeakFindsTheInterSamplePeak)
{
    // A quarter-rate sine at 45 degrees: every sample at 0.707 of its peak, the peak between them.
    std::vector<float> x(4800);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(0.5 * std::sin(3.141592653589793 / 2.0 * static_cast<double>(i) + 3.141592653589793 / 4.0));
    EXPECT_NEAR(analysis::truePeakDb(x.data(), static_cast<int>(x.size())), 20.0 * std::log10(0.5), 0.3);
}

TEST(Analysis, JsonHoldsEveryFigure)
{
    auto signal = makeNoise(2, 48000, 0.3f, 1);
    const auto json = analysis::toJson(analysis::analyse(signal, 48000.0));
    for (const char* key : {"integrated_lufs", "true_peak_dbtp", "broadband", "correlation", "side_to_mid_db",
                            "fold_down_change_db", "balance_db", "\"LF\"", "\"LM\"", "\"HM\"", "\"HF\""})
        EXPECT_TRUE(juce::String(json).contains(key)) << key;
    EXPECT_TRUE(juce::JSON::parse(juce::String(json)).isObject());
}
} // namespace
