// The FIR kernel for processors with AVX2 and FMA; only chosen when the processor has both.
#include "FirKernel.h"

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
    return peakLoop(taps, numFilters, numTaps, x, numSamples);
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
