// The kernels for processors without kernels of their own: the portable ones only.
#include "CellKernel.h"
#include "FirKernel.h"

const cellkernel::Choice* cellkernel::available(int& count) noexcept
{
    static const Choice choices[] = {{"portable", &runPortable}};
    count = 1;
    return choices;
}

const firkernel::Choice* firkernel::available(int& count) noexcept
{
    static const Choice choices[] = {{"portable", &runPortable, &peakPortable, &polyphasePortable, false}};
    count = 1;
    return choices;
}
