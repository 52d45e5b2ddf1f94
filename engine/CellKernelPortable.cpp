// The cell kernel for any processor: four lanes in the compiler's generic vector type, so it is
// built for whatever the target is (NEON on arm64, SSE2 on x86-64, plain registers elsewhere).
// Every operation is the one the SSE2 kernel does, in the same order (a separate multiply and
// add, min and max as the SSE2 instructions treat their operands, the same horizontal sum), so on
// any IEEE single-precision target it gives the SSE2 kernel's samples to the bit. This needs a
// build that does not fuse multiplies and adds (-ffp-contract=off).
#include "CellKernel.h"

namespace
{
struct V
{
    static constexpr int lanes = 4;
    using reg = float __attribute__((vector_size(16)));
    using mask = int __attribute__((vector_size(16)));
    static reg load(const float* p) noexcept { return *reinterpret_cast<const reg*>(p); }
    static void store(float* p, reg v) noexcept { *reinterpret_cast<reg*>(p) = v; }
    static reg set1(float x) noexcept { return reg{x, x, x, x}; }
    static reg add(reg a, reg b) noexcept { return a + b; }
    static reg sub(reg a, reg b) noexcept { return a - b; }
    static reg mul(reg a, reg b) noexcept { return a * b; }
    static reg div(reg a, reg b) noexcept { return a / b; }
    static reg fmadd(reg a, reg b, reg c) noexcept { return a * b + c; }
    // As minps and maxps: the second operand where the comparison fails (a NaN included).
    static reg min(reg a, reg b) noexcept { return a < b ? a : b; }
    static reg max(reg a, reg b) noexcept { return a > b ? a : b; }
    static reg resetFor(const reg* gate, int v) noexcept { return gate[v]; }
    static reg updateFor(const reg* gate, int v) noexcept { return gate[3 + v]; }
    static float sum(reg v) noexcept { return (v[0] + v[2]) + (v[1] + v[3]); }
};

#include "CellKernelImpl.h"
} // namespace

void cellkernel::runPortable(Args& args) noexcept
{
    run(args);
}
