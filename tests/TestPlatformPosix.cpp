// The test runner's system layer on Linux: X11 through dlopen (the tests link no X library),
// setenv and aligned_alloc.
#include "TestPlatform.h"

#include <cstdlib>
#include <dlfcn.h>
#include <initializer_list>

namespace testplatform
{
// On a bare X server (the tests' virtual display: no window manager, no other client) nobody has
// named the window manager's atoms yet, and the framework only looks them up, so its first window
// fails with BadAtom. Naming them first, on a connection of our own, is what any session does;
// the connection stays open for the run (a server started without -noreset forgets its atoms when
// its last client leaves).
void prepareDisplay()
{
    if (std::getenv("DISPLAY") == nullptr)
        return;
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x11 == nullptr)
        return;
    using Open = void* (*)(const char*);
    using Intern = unsigned long (*)(void*, const char*, int);
    auto open = reinterpret_cast<Open>(dlsym(x11, "XOpenDisplay"));
    auto intern = reinterpret_cast<Intern>(dlsym(x11, "XInternAtom"));
    if (open != nullptr && intern != nullptr)
        if (void* display = open(nullptr))
            for (const char* name :
                 {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                  "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"})
                intern(display, name, 0);
}

void setEnvironment(const char* name, const char* value)
{
    setenv(name, value, 1);
}

void unsetEnvironment(const char* name)
{
    unsetenv(name);
}

void* alignedAllocate(std::size_t alignment, std::size_t size) noexcept
{
    return std::aligned_alloc(alignment, size);
}

void alignedFree(void* block) noexcept
{
    std::free(block);
}
} // namespace testplatform
