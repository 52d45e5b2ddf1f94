// The host tool's system layer on POSIX systems: dlopen, fork and exec, alarm, /proc/self/statm,
// X11 windows.
#include "HostPlatform.h"

#include <cstdint>
#include <dlfcn.h>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace hostplatform
{
SharedLibrary::SharedLibrary(const std::string& path) : handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}

SharedLibrary::~SharedLibrary()
{
    if (handle != nullptr)
        dlclose(handle);
}

void* SharedLibrary::symbol(const char* name) const
{
    return handle != nullptr ? dlsym(handle, name) : nullptr;
}

WorkerEnd runWorker(const std::vector<std::string>& arguments)
{
    // fork, then exec at once: nothing of this process's threads goes on in the worker.
    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    WorkerEnd end;
    const pid_t child = fork();
    if (child < 0)
        return end;
    if (child == 0)
    {
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return end;
    end.started = true;
    end.exitedNormally = WIFEXITED(status);
    end.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? WTERMSIG(status) : status;
    end.description = (WIFSIGNALED(status) ? "signal " : "exit ") + std::to_string(end.status);
    return end;
}

void limitTime(unsigned seconds)
{
    alarm(seconds); // SIGALRM's default action ends the process
}

long residentBytes()
{
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}
const char* const clapWindowApi = CLAP_WINDOW_API_X11;

clap_window_t clapWindow(void* nativeHandle)
{
    clap_window_t window{};
    window.api = clapWindowApi;
    window.x11 = static_cast<clap_xwnd>(reinterpret_cast<std::uintptr_t>(nativeHandle));
    return window;
}
} // namespace hostplatform
