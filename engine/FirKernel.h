// The anti-alias filter's inner loop, compiled once per instruction set like the cell kernel
// (FirKernelPortable.cpp for every target, FirKernelAvx2.cpp and FirKernelAvx512.cpp on x86-64,
// FirKernelNeon.cpp on arm64). Plain data only; see CellKernel.h. The portable kernels sum each
// output with a separate multiply and add; the others with fused multiply-adds, each output in
// the same order (tap 0 first, from zero), so the x86-64 and arm64 ones give the same values.
#pragma once

namespace firkernel
{
// out[i] = sum over k < numTaps of taps[k] * x[i - k], for i in [0, numSamples); x[-numTaps + 1]
// onwards must be readable.
using Kernel = void (*)(const float* taps, int numTaps, const float* x, float* out, int numSamples) noexcept;

void runPortable(const float* taps, int numTaps, const float* x, float* out, int numSamples) noexcept;
void runAvx2(const float* taps, int numTaps, const float* x, float* out, int numSamples) noexcept;
void runNeon(const float* taps, int numTaps, const float* x, float* out, int numSamples) noexcept;

Kernel select() noexcept;

// The largest |out| over numFilters filters of numTaps taps each (taps[f * numTaps + k]) run over
// the same samples, out as for Kernel: one pass over the signal in short stretches, every output
// computed exactly as Kernel computes it. For the true-peak meter's four phases.
using PeakKernel = float (*)(const float* taps, int numFilters, int numTaps, const float* x,
                             int numSamples) noexcept;

float peakPortable(const float* taps, int numFilters, int numTaps, const float* x, int numSamples) noexcept;
float peakAvx2(const float* taps, int numFilters, int numTaps, const float* x, int numSamples) noexcept;
float peakAvx512(const float* taps, int numFilters, int numTaps, const float* x, int numSamples) noexcept;
float peakNeon(const float* taps, int numFilters, int numTaps, const float* x, int numSamples) noexcept;

PeakKernel selectPeak() noexcept;

// A resampler's outputs: out[i] = the dot product of row rows[i] of weights (stride floats each,
// stride a multiple of 8) with x[starts[i]] onwards, or x[starts[i] + copies[row]] where that row
// is a unit impulse (copies[row] >= 0).
using Polyphase = void (*)(const float* x, const int* starts, const int* rows, const float* weights,
                           const int* copies, int stride, float* out, int count) noexcept;

void polyphasePortable(const float* x, const int* starts, const int* rows, const float* weights,
                       const int* copies, int stride, float* out, int count) noexcept;
void polyphaseAvx2(const float* x, const int* starts, const int* rows, const float* weights,
                   const int* copies, int stride, float* out, int count) noexcept;
void polyphaseNeon(const float* x, const int* starts, const int* rows, const float* weights,
                   const int* copies, int stride, float* out, int count) noexcept;

Polyphase selectPolyphase() noexcept;

// A set of kernels one processor can run together; fused: whether they sum with fused
// multiply-adds.
struct Choice
{
    const char* name;
    Kernel fir;
    PeakKernel peak;
    Polyphase polyphase;
    bool fused;
};

// Every set this processor can run, the portable one first and the fastest last; count is set to
// their number. select(), selectPeak() and selectPolyphase() take the last one's kernels (the
// portable ones where the environment variable BREVANE_KERNELS is "portable").
const Choice* available(int& count) noexcept;
} // namespace firkernel
