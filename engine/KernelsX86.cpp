// The kernels an x86-64 processor can run: SSE2 always, AVX2 with FMA and AVX-512 where the
// processor has them (asked at run time, so one build runs on any x86-64 processor).
#include "CellKernel.h"
#include "FirKernel.h"

const cellkernel::Choice* cellkernel::available(int& count) noexcept
{
    struct List
    {
        Choice choices[4];
        int count = 0;
    };
    static const List list = []
    {
        List l{{{"portable", &runPortable}, {"SSE2", &runSse2}}, 2};
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
            l.choices[l.count++] = {"AVX2", &runAvx2};
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq"))
            l.choices[l.count++] = {"AVX-512", &runAvx512};
        return l;
    }();
    count = list.count;
    return list.choices;
}

const firkernel::Choice* firkernel::available(int& count) noexcept
{
    struct List
    {
        Choice choices[3];
        int count = 0;
    };
    static const List list = []
    {
        // The portable kernels are the SSE2 ones here: x86-64's baseline is what they compile to.
        List l{{{"portable", &runPortable, &peakPortable, &polyphasePortable, false}}, 1};
        __builtin_cpu_init();
        const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
        if (avx2)
            l.choices[l.count++] = {"AVX2", &runAvx2, &peakAvx2, &polyphaseAvx2, true};
        if (avx2 && __builtin_cpu_supports("avx512f"))
            l.choices[l.count++] = {"AVX-512", &runAvx2, &peakAvx512, &polyphaseAvx2, true};
        return l;
    }();
    count = list.count;
    return list.choices;
}
