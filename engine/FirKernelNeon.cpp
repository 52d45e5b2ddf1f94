// The FIR kernels for arm64 (NEON, fused multiply-add). Each output is summed exactly as the
// x86-64 AVX2 kernels sum it: tap 0 first, fused multiply-adds from zero, outputs kept in
// registers in groups of 16 and 4 and the rest by firLoop, which this file alone has the compiler
// fuse (-ffp-contract=fast); the resampler's dot products in the AVX2 kernel's two chains of
// eight lanes and its order of the final additions. So both give the same values to the bit.
#include "FirKernel.h"

#include <arm_neon.h>

namespace
{
#include "FirKernelImpl.h"

struct V4
{
    static constexpr int lanes = 4;
    static float32x4_t zero() noexcept { return vdupq_n_f32(0.0f); }
    static float32x4_t set1(float x) noexcept { return vdupq_n_f32(x); }
    static float32x4_t loadu(const float* p) noexcept { return vld1q_f32(p); }
    static void storeu(float* p, float32x4_t v) noexcept { vst1q_f32(p, v); }
    static float32x4_t fmadd(float32x4_t a, float32x4_t b, float32x4_t c) noexcept
    {
        return vfmaq_f32(c, a, b);
    }
    // As maxps: the second operand where the comparison fails, so a not-a-number output is passed
    // over as the x86-64 kernels pass it over (vmaxq would carry it on).
    static float32x4_t max(float32x4_t a, float32x4_t b) noexcept { return vbslq_f32(vcgtq_f32(a, b), a, b); }
    static float32x4_t abs(float32x4_t a) noexcept { return vabsq_f32(a); }
    static float largestLane(float32x4_t a) noexcept
    {
        float lanes[4];
        vst1q_f32(lanes, a);
        float peak = 0.0f;
        for (const float lane : lanes)
            peak = lane > peak ? lane : peak;
        return peak;
    }
};

// One chain of eight lanes as two NEON registers.
struct Eight
{
    float32x4_t low = vdupq_n_f32(0.0f), high = vdupq_n_f32(0.0f);
    void fmadd(const float* w, const float* p) noexcept
    {
        low = vfmaq_f32(low, vld1q_f32(w), vld1q_f32(p));
        high = vfmaq_f32(high, vld1q_f32(w + 4), vld1q_f32(p + 4));
    }
};
} // namespace

void firkernel::runNeon(const float* taps, int numTaps, const float* x, float* out, int numSamples) noexcept
{
    firVectors<V4>(taps, numTaps, x, out, numSamples);
}

float firkernel::peakNeon(const float* taps, int numFilters, int numTaps, const float* x,
                          int numSamples) noexcept
{
    return peakVectors<V4>(taps, numFilters, numTaps, x, numSamples);
}

void firkernel::polyphaseNeon(const float* x, const int* starts, const int* rows, const float* weights,
                              const int* copies, int stride, float* out, int count) noexcept
{
    polyphaseLoop(x, starts, rows, weights, copies, stride, out, count,
                  [](const float* w, const float* p, int length) noexcept
                  {
                      Eight a, b;
                      int m = 0;
                      for (; m + 16 <= length; m += 16)
                      {
                          a.fmadd(w + m, p + m);
                          b.fmadd(w + m + 8, p + m + 8);
                      }
                      if (m < length)
                          a.fmadd(w + m, p + m);
                      // (a + b), its halves added, then lanes (0 + 2) + (1 + 3).
                      const float32x4_t h = vaddq_f32(vaddq_f32(a.low, b.low), vaddq_f32(a.high, b.high));
                      const float32x2_t pair = vadd_f32(vget_low_f32(h), vget_high_f32(h));
                      return vget_lane_f32(vpadd_f32(pair, pair), 0);
                  });
}
