/*
 * Tests processor features widest first; SSE2 is the fallback.
 */
#include "CellKernel.h"

cellkernel::Kernel cellkernel::select() noexcept
{
    // Needed before the tests if this runs during static initialisation.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq"))
        return &runAvx512;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return &runAvx2;
    return &runSse2;
}
