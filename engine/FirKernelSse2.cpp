// The FIR kernel for any x86-64 processor.
#include "FirKernel.h"

namespace
{
#include "FirKernelImpl.h"
} // namespace

void firkernel::runSse2(const float* taps, int numTaps, const float* x, float* out, int numSamples) noexcept
{
    // The output is zeroed before the first tap is added, so out must not overlap the samples read
    // through x, which start numTaps - 1 before it.
    firLoop(taps, numTaps, x, out, numSamples);
}

float firkernel::peakSse2(const float* taps, int numFilters, int numTaps, const float* x,
                          int numSamples) noexcept
{
    // No tail handling is needed here, because peakLoop finishes the samples beyond its last full
    // stretch itself.
    return peakLoop(taps, numFilters, numTaps, x, numSamples);
}

void firkernel::polyphaseSse2(const float* x, const int* starts, const int* rows, const float* weights,
                              const int* copies, int stride, float* out, int count) noexcept
{
    polyphaseLoop(x, starts, rows, weights, copies, stride, out, count,
                  [](const float* w, const float* p, int length) noexcept
                  {
                      // Eight running sums side by side, so the compiler keeps them in vector
                      // registers.
                      float sums[8] = {};
                      // Steps in whole eights without a remainder loop, so length must be a
                      // multiple of 8; 20 would read up to index 23.
                      for (int m = 0; m < length; m += 8)
                          for (int k = 0; k < 8; ++k)
                              sums[k] += w[m + k] * p[m + k];
                      return ((sums[0] + sums[4]) + (sums[1] + sums[5])) +
                             ((sums[2] + sums[6]) + (sums[3] + sums[7]));
                  });
}

firkernel::Polyphase firkernel::selectPolyphase() noexcept
{
    // Fills in the processor data that the feature tests read, which matters if this runs during
    // static initialisation; repeating it is harmless.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return &polyphaseAvx2;
    return &polyphaseSse2;
}

firkernel::Kernel firkernel::select() noexcept
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return &runAvx2;
    return &runSse2;
}

firkernel::PeakKernel firkernel::selectPeak() noexcept
{
    __builtin_cpu_init();
    // AVX2 and FMA are required as well because peakAvx512 hands its leftover samples to peakAvx2.
    // The widest kernel is tested first, since such a processor would also pass the next test.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return &peakAvx512;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return &peakAvx2;
    return &peakSse2;
}
