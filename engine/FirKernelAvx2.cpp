// The FIR kernel for processors with AVX2 and FMA; only chosen when the processor has both.
#include "FirKernel.h"

#include <algorithm>
#include <immintrin.h>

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
    // 32 outputs at a time in four registers, each summed as firLoop sums it (tap 0 first, fused
    // multiply-adds from zero), so the peak is the one whole-block passes give.
    const __m256 sign = _mm256_set1_ps(-0.0f);
    __m256 largest = _mm256_setzero_ps();
    int first = 0;
    for (; first + 32 <= numSamples; first += 32)
        for (int f = 0; f < numFilters; ++f)
        {
            const float* h = taps + f * numTaps;
            __m256 s0 = _mm256_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
            for (int k = 0; k < numTaps; ++k)
            {
                const __m256 tap = _mm256_set1_ps(h[k]);
                const float* from = x + first - k;
                s0 = _mm256_fmadd_ps(tap, _mm256_loadu_ps(from), s0);
                s1 = _mm256_fmadd_ps(tap, _mm256_loadu_ps(from + 8), s1);
                s2 = _mm256_fmadd_ps(tap, _mm256_loadu_ps(from + 16), s2);
                s3 = _mm256_fmadd_ps(tap, _mm256_loadu_ps(from + 24), s3);
            }
            largest = _mm256_max_ps(
                largest,
                _mm256_max_ps(_mm256_max_ps(_mm256_andnot_ps(sign, s0), _mm256_andnot_ps(sign, s1)),
                              _mm256_max_ps(_mm256_andnot_ps(sign, s2), _mm256_andnot_ps(sign, s3))));
        }
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, largest);
    float peak = 0.0f;
    for (const float lane : lanes)
        peak = lane > peak ? lane : peak;
    if (first < numSamples)
        peak = std::max(peak, peakLoop(taps, numFilters, numTaps, x + first, numSamples - first));
    return peak;
}

void firkernel::polyphaseAvx2(const float* x, const int* starts, const int* rows, const float* weights,
                              const int* copies, int stride, float* out, int count) noexcept
{
    polyphaseLoop(x, starts, rows, weights, copies, stride, out, count,
                  [](const float* w, const float* p, int length) noexcept
                  {
                      // Two chains of fused multiply-adds, so a long row does not wait on one
                      // register.
                      __m256 a = _mm256_setzero_ps(), b = _mm256_setzero_ps();
                      int m = 0;
                      for (; m + 16 <= length; m += 16)
                      {
                          a = _mm256_fmadd_ps(_mm256_loadu_ps(w + m), _mm256_loadu_ps(p + m), a);
                          b = _mm256_fmadd_ps(_mm256_loadu_ps(w + m + 8), _mm256_loadu_ps(p + m + 8), b);
                      }
                      if (m < length)
                          a = _mm256_fmadd_ps(_mm256_loadu_ps(w + m), _mm256_loadu_ps(p + m), a);
                      const __m256 s = _mm256_add_ps(a, b);
                      __m128 h = _mm_add_ps(_mm256_castps256_ps128(s), _mm256_extractf128_ps(s, 1));
                      h = _mm_add_ps(h, _mm_movehl_ps(h, h));
                      h = _mm_add_ss(h, _mm_shuffle_ps(h, h, 1));
                      return _mm_cvtss_f32(h);
                  });
}
