// The anti-alias filter's inner loop, compiled once per instruction set like the cell kernel
// (FirKernelSse2.cpp, FirKernelAvx2.cpp). Plain data only; see CellKernel.h.
#pragma once

namespace firkernel
{
// out[i] = sum over k < numTaps of taps[k] * x[i - k], for i in [0, numSamples); x[-numTaps + 1]
// onwards must be readable.
using Kernel = void (*)(const float* taps, int numTaps, const float* x, float* out, int numSamples) noexcept;

void runSse2(const float* taps, int numTaps, const float* x, float* out, int numSamples) noexcept;
void runAvx2(const float* taps, int numTaps, const float* x, float* out, int numSamples) noexcept;

Kernel select() noexcept;

// The largest |out| over numFilters filters of numTaps taps each (taps[f * numTaps + k]) run over
// the same samples, out as for Kernel: one pass over the signal in short stretches, every output
// computed exactly as Kernel computes it. For the true-peak meter's four phases.
using PeakKernel = float (*)(const float* taps, int numFilters, int numTaps, const float* x,
                             int numSamples) noexcept;

float peakSse2(const float* taps, int numFilters, int numTaps, const float* x, int numSamples) noexcept;
float peakAvx2(const float* taps, int numFilters, int numTaps, const float* x, int numSamples) noexcept;
float peakAvx512(const float* taps, int numFilters, int numTaps, const float* x, int numSamples) noexcept;

PeakKernel selectPeak() noexcept;

// A resampler's outputs: out[i] = the dot product of row rows[i] of weights (stride floats each,
// stride a multiple of 8) with x[starts[i]] onwards, or x[starts[i] + copies[row]] where that row
// is a unit impulse (copies[row] >= 0).
using Polyphase = void (*)(const float* x, const int* starts, const int* rows, const float* weights,
                           const int* copies, int stride, float* out, int count) noexcept;

void polyphaseSse2(const float* x, const int* starts, const int* rows, const float* weights,
                   const int* copies, int stride, float* out, int count) noexcept;
void polyphaseAvx2(const float* x, const int* starts, const int* rows, const float* weights,
                   const int* copies, int stride, float* out, int count) noexcept;

Polyphase selectPolyphase() noexcept;
} // namespace firkernel
