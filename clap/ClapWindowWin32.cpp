// The CLAP editor on Windows: the host gives an HWND, in which the editor becomes a child window.
// The framework's messages go to a hidden window of the thread that made its message manager,
// which is the host's main thread (CLAP creates plug-ins there), so the host's own message pump
// dispatches them like any window's; a loop of the wrapper's own would take the host's messages.
#include "ClapWindow.h"

namespace clapwindow
{
const char* const api = CLAP_WINDOW_API_WIN32;
const bool hostRunsMessages = true;

void* parentHandle(const clap_window_t& window)
{
    return window.win32;
}
} // namespace clapwindow
