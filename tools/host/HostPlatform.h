// The host tool's ties to the operating system, one implementation per system
// (HostPlatformPosix.cpp, HostPlatformWindows.cpp): loading a plug-in's shared library, worker
// processes, a per-case time limit, the resident size, and the window system a CLAP editor embeds in.
#pragma once

#include "ClapAbi.h"

#include <string>
#include <vector>

namespace hostplatform
{
// A loaded shared library (.clap, .so, .dll), unloaded with the object.
class SharedLibrary
{
public:
    explicit SharedLibrary(const std::string& path);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool loaded() const { return handle != nullptr; }
    // An exported symbol's address, or nullptr.
    void* symbol(const char* name) const;

private:
    void* handle = nullptr;
};

// How a worker process ended.
struct WorkerEnd
{
    bool started = false;
    bool exitedNormally = false; // ended by returning from main or exit(), not by a crash or a kill
    int status = 0;              // the exit status, or what ended it (a signal, an exception code)
    std::string description;     // "exit 3", "signal 11", "exception 0xc0000005"
};

// Runs `arguments` (the program first) as a fresh process and waits for it.
WorkerEnd runWorker(const std::vector<std::string>& arguments);

// Ends this process as a hang would be ended when `seconds` pass before the next call; 0 cancels.
void limitTime(unsigned seconds);

// The process's resident size in bytes.
long residentBytes();

// The CLAP window API of this system's windows (x11, win32), and a host window as CLAP gives it.
extern const char* const clapWindowApi;
clap_window_t clapWindow(void* nativeHandle);
} // namespace hostplatform
