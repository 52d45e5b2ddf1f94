// The FIR kernel for any x86-64 processor.
#include "FirKernel.h"

namespace
{
#include "FirKernelImpl.h"
} // namespace

void firkernel::runSse2(const float* taps, int numTaps, const float* x, float* out, int numSamples) noexcept
{
    firLoop(taps, numTaps, x, out, numSamples);
}

float firkernel::peakSse2(const float* taps, int numFilters, int numTaps, const float* x,
                          int numSamples) noexcept
{
    return peakLoop(taps, numFilters, numTaps, x, numSamples);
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
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return &peakAvx2;
    return &peakSse2;
}
