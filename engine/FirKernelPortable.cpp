// The FIR kernels for any processor, in plain C++: the compiler vectorises them for the target
// (SSE2 on x86-64, NEON on arm64). Each output is a separate multiply and add per tap.
#include "FirKernel.h"

namespace
{
#include "FirKernelImpl.h"
} // namespace

void firkernel::runPortable(const float* taps, int numTaps, const float* x, float* out,
                            int numSamples) noexcept
{
    firLoop(taps, numTaps, x, out, numSamples);
}

float firkernel::peakPortable(const float* taps, int numFilters, int numTaps, const float* x,
                              int numSamples) noexcept
{
    return peakLoop(taps, numFilters, numTaps, x, numSamples);
}

void firkernel::polyphasePortable(const float* x, const int* starts, const int* rows, const float* weights,
                                  const int* copies, int stride, float* out, int count) noexcept
{
    polyphaseLoop(x, starts, rows, weights, copies, stride, out, count,
                  [](const float* w, const float* p, int length) noexcept
                  {
                      // Eight running sums side by side, so the compiler keeps them in vector
                      // registers.
                      float sums[8] = {};
                      for (int m = 0; m < length; m += 8)
                          for (int k = 0; k < 8; ++k)
                              sums[k] += w[m + k] * p[m + k];
                      return ((sums[0] + sums[4]) + (sums[1] + sums[5])) +
                             ((sums[2] + sums[6]) + (sums[3] + sums[7]));
                  });
}
