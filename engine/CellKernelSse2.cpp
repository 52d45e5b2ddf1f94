// The cell kernel for any x86-64 processor (SSE2, four lanes).
#include "CellKernel.h"

#include <emmintrin.h>

namespace
{
struct V
{
    static constexpr int lanes = 4;
    using reg = __m128;
    static reg load(const float* p) noexcept { return _mm_load_ps(p); }
    static void store(float* p, reg v) noexcept { _mm_store_ps(p, v); }
    static reg set1(float x) noexcept { return _mm_set1_ps(x); }
    static reg add(reg a, reg b) noexcept { return _mm_add_ps(a, b); }
    static reg sub(reg a, reg b) noexcept { return _mm_sub_ps(a, b); }
    static reg mul(reg a, reg b) noexcept { return _mm_mul_ps(a, b); }
    static reg div(reg a, reg b) noexcept { return _mm_div_ps(a, b); }
    static reg fmadd(reg a, reg b, reg c) noexcept { return _mm_add_ps(_mm_mul_ps(a, b), c); }
    static reg min(reg a, reg b) noexcept { return _mm_min_ps(a, b); }
    static reg max(reg a, reg b) noexcept { return _mm_max_ps(a, b); }
    // Four lanes: gate vectors 0..2 are the reset units, 3..5 the update units, already lined up
    // with candidate vector v and state vector v.
    static reg resetFor(const reg* gate, int v) noexcept { return gate[v]; }
    static reg updateFor(const reg* gate, int v) noexcept { return gate[3 + v]; }
    static float sum(reg v) noexcept
    {
        const reg high = _mm_movehl_ps(v, v);
        const reg pair = _mm_add_ps(v, high);
        return _mm_cvtss_f32(_mm_add_ss(pair, _mm_shuffle_ps(pair, pair, 1)));
    }
};

#include "CellKernelImpl.h"
} // namespace

void cellkernel::runSse2(Args& args) noexcept
{
    run(args);
}
