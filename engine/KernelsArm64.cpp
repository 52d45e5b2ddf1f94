// The kernels an arm64 processor can run: NEON is part of the architecture, so there is nothing
// to ask at run time.
#include "CellKernel.h"
#include "FirKernel.h"

const cellkernel::Choice* cellkernel::available(int& count) noexcept
{
    static const Choice choices[] = {{"portable", &runPortable}, {"NEON", &runNeon}};
    count = 2;
    return choices;
}

const firkernel::Choice* firkernel::available(int& count) noexcept
{
    static const Choice choices[] = {{"portable", &runPortable, &peakPortable, &polyphasePortable, false},
                                     {"NEON", &runNeon, &peakNeon, &polyphaseNeon, true}};
    count = 2;
    return choices;
}
