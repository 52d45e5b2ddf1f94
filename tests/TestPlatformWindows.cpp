// The test runner's system layer on Windows: no display to prepare (Windows always has a
// desktop), _putenv_s and _aligned_malloc.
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

void unsetEnvironment(const char* name)
{
    _putenv_s(name, ""); // an empty value removes the variable
}

void* alignedAllocate(std::size_t alignment, std::size_t size) noexcept
{
    return _aligned_malloc(size, alignment);
}

void alignedFree(void* block) noexcept
{
    _aligned_free(block);
}
} // namespace testplatform
