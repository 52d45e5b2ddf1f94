// The standalone application's first step, before the framework starts: it needs an X display
// for its window, and the framework's window code crashes without one (started over ssh or on a
// console). Without a display it says so in one line and ends with status 1.
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace
{
bool canOpenDisplay(const char* name)
{
    // The framework loads libX11 at run time too; it stays loaded for it.
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x11 == nullptr)
        return false;
    using Open = void* (*)(const char*);
    using Close = int (*)(void*);
    const auto open = reinterpret_cast<Open>(dlsym(x11, "XOpenDisplay"));
    const auto close = reinterpret_cast<Close>(dlsym(x11, "XCloseDisplay"));
    if (open == nullptr || close == nullptr)
        return false;
    void* display = open(name);
    if (display == nullptr)
        return false;
    close(display);
    return true;
}

__attribute__((constructor)) void requireDisplay()
{
    const char* name = std::getenv("DISPLAY");
    if (name != nullptr && *name != '\0' && canOpenDisplay(name))
        return;
    std::fprintf(stderr,
                 "Brevane: needs a display for its window (%s%s); brevane-render processes files without one\n",
                 name != nullptr && *name != '\0' ? "cannot open DISPLAY " : "DISPLAY is not set",
                 name != nullptr && *name != '\0' ? name : "");
    _exit(1);
}
} // namespace
