// The test runner's ties to the operating system, one implementation per system
// (TestPlatformPosix.cpp, TestPlatformWindows.cpp): the virtual display, the environment and
// aligned heap blocks for the allocation counter.
#pragma once

#include <cstddef>

namespace testplatform
{
// Makes the display ready for the framework's first window (X11: names the window manager's
// atoms on a bare server). Call once, before the framework starts.
void prepareDisplay();

void setEnvironment(const char* name, const char* value);
void unsetEnvironment(const char* name);

// Heap blocks of `alignment` (a power of two), released by alignedFree only.
void* alignedAllocate(std::size_t alignment, std::size_t size) noexcept;
void alignedFree(void* block) noexcept;
} // namespace testplatform
