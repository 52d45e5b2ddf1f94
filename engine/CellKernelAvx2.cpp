// The cell kernel for processors with AVX2 and FMA (eight lanes, fused multiply-add). This file
// alone is compiled with -mavx2 -mfma; select() only picks it when the processor has both.
#include "CellKernel.h"

#include <immintrin.h>

namespace
{
struct V
{
    static constexpr int lanes = 8;
    using reg = __m256;
    static reg load(const float* p) noexcept { return _mm256_load_ps(p); }
    static void store(float* p, reg v) noexcept { _mm256_store_ps(p, v); }
    static reg set1(float x) noexcept { return _mm256_set1_ps(x); }
    static reg add(reg a, reg b) noexcept { return _mm256_add_ps(a, b); }
    static reg sub(reg a, reg b) noexcept { return _mm256_sub_ps(a, b); }
    static reg mul(reg a, reg b) noexcept { return _mm256_mul_ps(a, b); }
    static reg div(reg a, reg b) noexcept { return _mm256_div_ps(a, b); }
    static reg fmadd(reg a, reg b, reg c) noexcept { return _mm256_fmadd_ps(a, b, c); }
    static reg min(reg a, reg b) noexcept { return _mm256_min_ps(a, b); }
    static reg max(reg a, reg b) noexcept { return _mm256_max_ps(a, b); }
    // Eight lanes: gate vector 0 = r0..7, 1 = r8..11 z0..3, 2 = z4..11; state vector 0 = units
    // 0..7, 1 = units 8..11 and zeros. The resets line up as they are (the upper half of vector 1
    // meets zero weights); the updates are moved across the 128-bit halves.
    static reg resetFor(const reg* gate, int v) noexcept { return gate[v]; }
    static reg updateFor(const reg* gate, int v) noexcept
    {
        return v == 0 ? _mm256_permute2f128_ps(gate[1], gate[2], 0x21)
                      : _mm256_permute2f128_ps(gate[2], gate[2], 0x11);
    }
    static float sum(reg v) noexcept
    {
        const __m128 quad = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
        const __m128 pair = _mm_add_ps(quad, _mm_movehl_ps(quad, quad));
        return _mm_cvtss_f32(_mm_add_ss(pair, _mm_shuffle_ps(pair, pair, 1)));
    }
};

#include "CellKernelImpl.h"
} // namespace

void cellkernel::runAvx2(Args& args) noexcept
{
    run(args);
}
