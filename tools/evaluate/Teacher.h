// The reference widener the network is trained to imitate, in C++ for the evaluation tool (the
// training tool has the same in Python). Mid/side; a band weight (full band, or a 0 dB-peak
// band-pass with Q 0.5 at 120 Hz x (8000/120)^((e - 0.2) / 0.6)); side gain 1 + w below zero and
// 1 + 3 w above; for w > 0 a widened mid w D added to the side, through the band weight as the
// side's change is (D: the mid through two state-variable sections in parallel, three with the
// Width EQ off, chosen so that a centred source widens and stays centred, a centred tone too);
// the mid untouched; a soft saturator above |x| = 0.8.
#pragma once

#include <complex>
#include <juce_audio_basics/juce_audio_basics.h>

namespace teacher
{
double centreFrequency(double eqInput);

// g(w): 1 + w for w <= 0, 1 + 3 w above.
double sideGain(double widthInput);

// The reference widener's gain on a side-only input at a frequency, |S + (g - 1) B(S)| / |S|,
// with the band-weighted part on time (the widening target, not the teacher's one-sample delay).
double sideResponse(double widthInput, double eqInput, double fs, double frequency);

// The widened mid's response w B D / M at a frequency (B the band weight, 1 with the Width EQ
// off), what a centred source (L = R = M) gets: the output is L = M (1 + that), R = M (1 - that).
// Zero for w <= 0.
std::complex<double> centredResponse(double widthInput, double eqInput, double fs, double frequency);

// Widens a stereo buffer in place at sample rate fs, from a silent start.
void widen(juce::AudioBuffer<float>& stereo, double widthInput, double eqInput, double fs);
} // namespace teacher
