// True-peak estimate of ITU-R BS.1770-4, Annex 2: 4x oversampling by a 48-tap interpolating FIR
// split into four phases of 12 taps. Used by the processor's level feed on the audio thread and by
// the offline analysis (Loudness.h).
#pragma once

#include "FirKernel.h"

#include <algorithm>
#include <array>
#include <juce_audio_basics/juce_audio_basics.h>

namespace truepeak
{
inline constexpr int tapsPerPhase = 12;
inline constexpr int numPhases = 4;

// ITU-R BS.1770-4, Annex 2, Table 1 (phase 0 to 3, coefficient 0 to 11).
inline constexpr std::array<std::array<float, tapsPerPhase>, numPhases> coefficients{
    {{0.0017089843750f, 0.0109863281250f, -0.0196533203125f, 0.0332031250000f, -0.0594482421875f,
      0.1373291015625f, 0.9721679687500f, -0.1022949218750f, 0.0476074218750f, -0.0266113281250f,
      0.0148925781250f, -0.0083007812500f},
     {-0.0291748046875f, 0.0292968750000f, -0.0517578125000f, 0.0891113281250f, -0.1665039062500f,
      0.4650878906250f, 0.7797851562500f, -0.2003173828125f, 0.1015625000000f, -0.0582275390625f,
      0.0330810546875f, -0.0189208984375f},
     {-0.0189208984375f, 0.0330810546875f, -0.0582275390625f, 0.1015625000000f, -0.2003173828125f,
      0.7797851562500f, 0.4650878906250f, -0.1665039062500f, 0.0891113281250f, -0.0517578125000f,
      0.0292968750000f, -0.0291748046875f},
     {-0.0083007812500f, 0.0148925781250f, -0.0266113281250f, 0.0476074218750f, -0.1022949218750f,
      0.9721679687500f, 0.1373291015625f, -0.0594482421875f, 0.0332031250000f, -0.0196533203125f,
      0.0109863281250f, 0.0017089843750f}}};

// Largest |y| over the four phases at every position m in [first, first + count), where
// y = sum over k of coefficients[phase][k] * x[m - k]. The caller guarantees that x holds the
// 11 samples before position first, so every sum uses all 12 taps. Each phase runs as a 12-tap
// FIR over the whole block (vectorised across positions) into `scratch`, count samples long.
inline float peakOf(const float* x, int first, int count, float* scratch, firkernel::Kernel fir) noexcept
{
    float peak = 0.0f;
    for (const auto& phase : coefficients)
    {
        fir(phase.data(), tapsPerPhase, x + first, scratch, count);
        const auto range = juce::FloatVectorOperations::findMinAndMax(scratch, count);
        peak = std::max(peak, std::max(-range.getStart(), range.getEnd()));
    }
    return peak;
}

// The same in one pass over the block: all four phases and the peak together, stretch by stretch.
// Gives exactly what peakOf gives.
inline float peakInOnePass(const float* x, int first, int count, firkernel::PeakKernel peak) noexcept
{
    return peak(coefficients[0].data(), numPhases, tapsPerPhase, x + first, count);
}
} // namespace truepeak
