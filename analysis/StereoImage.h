// What a stereo signal's image is, measured offline: correlation, side over mid, how the level
// changes when folded to mono, the left/right balance; broadband and in the four bands the Width
// EQ centres on (LF 120 Hz, LM 487 Hz, HM 1973 Hz, HF 8 kHz: a 0 dB-peak band-pass, Q 0.5, as the
// widener weights them). With the loudness and true peak of each channel pair, it is what
// `brevane-render --analyse` prints. GUI-free.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <string>
#include <vector>

namespace analysis
{
struct ImageFigures
{
    double correlation = 1.0;       // sum L R / sqrt(sum L^2 sum R^2); every figure NaN for silence
    double sideToMidDb = -200.0;    // 10 log10 of side over mid energy, -200 for no side
    double foldDownChangeDb = 0.0;  // the mono sum's level, (L + R) / 2, against the channels' mean
    double balanceDb = 0.0;         // left energy over right energy, +-200 when one side is silent
};

struct Report
{
    double integratedLufs = 0.0;
    double truePeakDb = 0.0; // the larger channel's
    ImageFigures broadband;
    std::array<ImageFigures, 4> bands; // LF, LM, HM, HF
};

inline constexpr std::array<const char*, 4> bandNames{"LF", "LM", "HM", "HF"};

// The Width EQ's band centres in Hz: 120 Hz x (8000 / 120)^((e - 0.2) / 0.6) at e = 0.2, 0.4, 0.6,
// 0.8 (LF 120 Hz, LM 490 Hz, HM 2 kHz, HF 8 kHz), each about two octaves wide.
double bandCentre(int band);

// The figures of one or two channels at sampleRate (a mono signal counts as L = R).
Report analyse(const juce::AudioBuffer<float>& signal, double sampleRate);

// What the renderer's picture shows: the mid and side spectra (dB, Hann-windowed power averaged
// over the signal, smoothed over a sixth of an octave, at log-spaced frequencies 20 Hz to
// 20 kHz or the Nyquist frequency) and the correlation over time (400 ms windows, every 100 ms).
struct Series
{
    std::vector<double> frequencies, midDb, sideDb;
    std::vector<double> seconds, correlation;
};

Series seriesOf(const juce::AudioBuffer<float>& signal, double sampleRate);

// The figures as one JSON object.
std::string toJson(const Report& report);
} // namespace analysis
