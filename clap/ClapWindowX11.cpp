// The CLAP editor on X11: the host gives an X window id. The framework's X11 queue is read only by
// whoever dispatches it, so the wrapper runs it (a thread of its own, or host timers).
#include "ClapWindow.h"

#include <cstdint>

namespace clapwindow
{
const char* const api = CLAP_WINDOW_API_X11;
const bool hostRunsMessages = false;

void* parentHandle(const clap_window_t& window)
{
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window.x11));
}
} // namespace clapwindow
