// The cell kernel for arm64 (NEON, four lanes, fused multiply-add). Every arm64 processor has
// NEON, so this is the kernel there; the portable kernel is its reference in the tests.
#include "CellKernel.h"

#include <arm_neon.h>

namespace
{
struct V
{
    static constexpr int lanes = 4;
    using reg = float32x4_t;
    static reg load(const float* p) noexcept { return vld1q_f32(p); }
    static void store(float* p, reg v) noexcept { vst1q_f32(p, v); }
    static reg set1(float x) noexcept { return vdupq_n_f32(x); }
    static reg add(reg a, reg b) noexcept { return vaddq_f32(a, b); }
    static reg sub(reg a, reg b) noexcept { return vsubq_f32(a, b); }
    static reg mul(reg a, reg b) noexcept { return vmulq_f32(a, b); }
    static reg div(reg a, reg b) noexcept { return vdivq_f32(a, b); }
    static reg fmadd(reg a, reg b, reg c) noexcept { return vfmaq_f32(c, a, b); }
    static reg min(reg a, reg b) noexcept { return vminnmq_f32(a, b); }
    static reg max(reg a, reg b) noexcept { return vmaxnmq_f32(a, b); }
    // Four lanes, laid out as in the portable kernel: gate vectors 0..2 are the reset units,
    // 3..5 the update units.
    static reg resetFor(const reg* gate, int v) noexcept { return gate[v]; }
    static reg updateFor(const reg* gate, int v) noexcept { return gate[3 + v]; }
    static float sum(reg v) noexcept
    {
        const float32x2_t pair = vadd_f32(vget_low_f32(v), vget_high_f32(v));
        return vget_lane_f32(vpadd_f32(pair, pair), 0);
    }
};

#include "CellKernelImpl.h"
} // namespace

void cellkernel::runNeon(Args& args) noexcept
{
    run(args);
}
