// The test runner's system layer on Windows: no display to prepare (Windows always has a
// desktop), _putenv_s, _aligned_malloc, no POSIX shell for pipelines, and no POSIX signals
// between processes (a console's Ctrl+C reaches a whole console group, not one process): the
// tests that need them say why they are skipped.
#include "TestPlatform.h"

#include <cstdlib>
#include <malloc.h>

namespace testplatform
{
void prepareDisplay() {}

void setEnvironment(const char* name, const char* value)
{
    _putenv_s(name, value);
}

void* alignedAllocate(std::size_t alignment, std::size_t size) noexcept
{
    return _aligned_malloc(size, alignment);
}

void alignedFree(void* block) noexcept
{
    _aligned_free(block);
}

const char* const whyNoShell =
    "no POSIX shell for the pipelines (bash -c); tests/windows/check-render.sh pipes audio into and out of "
    "brevane-render.exe from the Linux shell";

const char* const whyNoSignals =
    "Windows has no POSIX signals between processes (the renderer's console control events are its "
    "equivalent); the Linux run covers the interrupted render";

long startProcess(const std::vector<std::string>&)
{
    return -1;
}

void sendSignal(long, int) {}

int waitForSignal(long, int& status)
{
    status = 0;
    return -1;
}
} // namespace testplatform
