// The FIR kernel for processors with AVX2 and FMA; only chosen when the processor has both.
#include "FirKernel.h"

#include <immintrin.h>

namespace
{
#include "FirKernelImpl.h"

// The operations that the templates in FirKernelImpl.h call on V. firVectors uses zero, set1,
// loadu, storeu and fmadd, while peakVectors uses max, abs and largestLane in place of storeu.
struct V8
{
    static constexpr int lanes = 8;
    static __m256 zero() noexcept { return _mm256_setzero_ps(); }
    static __m256 set1(float x) noexcept { return _mm256_set1_ps(x); }
    // Unaligned, because the filter loops load from x - k, which moves by one float per tap.
    static __m256 loadu(const float* p) noexcept { return _mm256_loadu_ps(p); }
    static void storeu(float* p, __m256 v) noexcept { _mm256_storeu_ps(p, v); }
    static __m256 fmadd(__m256 a, __m256 b, __m256 c) noexcept { return _mm256_fmadd_ps(a, b, c); }
    static __m256 max(__m256 a, __m256 b) noexcept { return _mm256_max_ps(a, b); }
    // -0.0f has only the sign bit set, so and-not clears that bit in each lane: -0.75 becomes
    // 0.75.
    static __m256 abs(__m256 a) noexcept { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), a); }
    static float largestLane(__m256 a) noexcept
    {
        // The aligned store below needs a 32-byte boundary.
        alignas(32) float lanes[8];
        _mm256_store_ps(lanes, a);
        float peak = 0.0f;
        for (const float lane : lanes)
            peak = lane > peak ? lane : peak;
        return peak;
    }
};
} // namespace

void firkernel::runAvx2(const float* taps, int numTaps, const float* x, float* out, int numSamples) noexcept
{
    // With 45 samples, 32 go through four registers, 8 through one, and firLoop does the last 5.
    firVectors<V8>(taps, numTaps, x, out, numSamples);
}

float firkernel::peakAvx2(const float* taps, int numFilters, int numTaps, const float* x,
                          int numSamples) noexcept
{
    // There is no single-register step here: of 45 samples, peakLoop takes the last 13.
    return peakVectors<V8>(taps, numFilters, numTaps, x, numSamples);
}

void firkernel::polyphaseAvx2(const float* x, const int* starts, const int* rows, const float* weights,
                              const int* copies, int stride, float* out, int count) noexcept
{
    // The lambda runs only for rows whose copies entry is negative; the others copy one sample.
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
                      // As length is a multiple of 8, either nothing or exactly 8 weights remain:
                      // 24 gives one pass of 16, then this step.
                      if (m < length)
                          a = _mm256_fmadd_ps(_mm256_loadu_ps(w + m), _mm256_loadu_ps(p + m), a);
                      const __m256 s = _mm256_add_ps(a, b);
                      // Folds eight lanes to four, two, then one; another order could round
                      // differently.
                      __m128 h = _mm_add_ps(_mm256_castps256_ps128(s), _mm256_extractf128_ps(s, 1));
                      h = _mm_add_ps(h, _mm_movehl_ps(h, h));
                      h = _mm_add_ss(h, _mm_shuffle_ps(h, h, 1));
                      return _mm_cvtss_f32(h);
                  });
}
