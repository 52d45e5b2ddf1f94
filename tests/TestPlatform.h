// The test runner's ties to the operating system, one implementation per system
// (TestPlatformPosix.cpp, TestPlatformWindows.cpp): the virtual display, the environment, aligned
// heap blocks for the allocation counter, and child processes ended by a signal.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace testplatform
{
// Makes the display ready for the framework's first window (X11: names the window manager's
// atoms on a bare server). Call once, before the framework starts.
void prepareDisplay();

void setEnvironment(const char* name, const char* value);

// Heap blocks of `alignment` (a power of two), released by alignedFree only.
void* alignedAllocate(std::size_t alignment, std::size_t size) noexcept;
void alignedFree(void* block) noexcept;

// Why the tests cannot run shell pipelines (bash -c) here, or nullptr where they can.
extern const char* const whyNoShell;

// Why a child process cannot be ended by a POSIX signal here, or nullptr where it can; the
// functions below work only where it can.
extern const char* const whyNoSignals;
// Starts `arguments` (the program first); its process id, or -1.
long startProcess(const std::vector<std::string>& arguments);
void sendSignal(long process, int signalNumber);
// Waits for the process: the signal that ended it, or -1 when it ended otherwise (status set).
int waitForSignal(long process, int& status);
} // namespace testplatform
