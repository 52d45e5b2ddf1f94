// The true-peak kernel for processors with AVX-512 (sixteen lanes); only chosen when the
// processor has it. Every output is summed as the other kernels sum it (tap 0 first, fused
// multiply-adds from zero), so the readings are the same.
#include "FirKernel.h"

#include <immintrin.h>

namespace
{
#include "FirKernelImpl.h"

struct V16
{
    static constexpr int lanes = 16;
    static __m512 zero() noexcept { return _mm512_setzero_ps(); }
    static __m512 set1(float x) noexcept { return _mm512_set1_ps(x); }
    static __m512 loadu(const float* p) noexcept { return _mm512_loadu_ps(p); }
    static __m512 fmadd(__m512 a, __m512 b, __m512 c) noexcept { return _mm512_fmadd_ps(a, b, c); }
    static __m512 max(__m512 a, __m512 b) noexcept { return _mm512_max_ps(a, b); }
    static __m512 abs(__m512 a) noexcept { return _mm512_abs_ps(a); }
    static float largestLane(__m512 a) noexcept { return _mm512_reduce_max_ps(a); }
};
} // namespace

float firkernel::peakAvx512(const float* taps, int numFilters, int numTaps, const float* x,
                            int numSamples) noexcept
{
    // 64 outputs at a time; what is left (fewer than 64) by the AVX2 kernel, which sums alike.
    int done = 0;
    float peak = peakInRegisters<V16>(taps, numFilters, numTaps, x, numSamples, done);
    if (done < numSamples)
    {
        const float rest = peakAvx2(taps, numFilters, numTaps, x + done, numSamples - done);
        peak = rest > peak ? rest : peak;
    }
    return peak;
}
