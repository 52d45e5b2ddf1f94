// The one place the engine's kernels are chosen: the fastest of those the processor can run
// (KernelsX86.cpp, KernelsArm64.cpp or KernelsPortable.cpp lists them), or the portable ones
// where the environment asks for them (BREVANE_KERNELS=portable), so that builds for different
// processors can be compared sample by sample on one path.
#include "CellKernel.h"
#include "FirKernel.h"

#include <cstdlib>
#include <cstring>

namespace
{
bool portableAsked() noexcept
{
    static const bool asked = []
    {
        const char* value = std::getenv("BREVANE_KERNELS");
        return value != nullptr && std::strcmp(value, "portable") == 0;
    }();
    return asked;
}

template <typename Choice> const Choice& chosen(const Choice* choices, int count) noexcept
{
    return portableAsked() ? choices[0] : choices[count - 1];
}

const firkernel::Choice& firChoice() noexcept
{
    int count = 0;
    const auto* choices = firkernel::available(count);
    return chosen(choices, count);
}
} // namespace

cellkernel::Kernel cellkernel::select() noexcept
{
    int count = 0;
    const auto* choices = available(count);
    return chosen(choices, count).kernel;
}

firkernel::Kernel firkernel::select() noexcept
{
    return firChoice().fir;
}

firkernel::PeakKernel firkernel::selectPeak() noexcept
{
    return firChoice().peak;
}

firkernel::Polyphase firkernel::selectPolyphase() noexcept
{
    return firChoice().polyphase;
}
