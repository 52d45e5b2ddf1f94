// The FIR kernel for processors with AVX2 and FMA; only chosen when the processor has both.
#include "FirKernel.h"

namespace
{
#include "FirKernelImpl.h"
} // namespace

void firkernel::runAvx2(const float* taps, int numTaps, const float* x, float* out, int numSamples) noexcept
{
    firLoop(taps, numTaps, x, out, numSamples);
}

float firkernel::peakAvx2(const float* taps, int numFilters, int numTaps, const float* x,
                          int numSamples) noexcept
{
    return peakLoop(taps, numFilters, numTaps, x, numSamples);
}
