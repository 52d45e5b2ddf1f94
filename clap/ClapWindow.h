// The window system the CLAP editor embeds in, one implementation per system (ClapWindowX11.cpp,
// ClapWindowWin32.cpp): the CLAP window API it asks for, the host window's native handle, and
// whether the host's own event loop runs the framework's messages.
#pragma once

#include "ClapAbi.h"

namespace clapwindow
{
// CLAP_WINDOW_API_X11 or CLAP_WINDOW_API_WIN32.
extern const char* const api;

// The host's window to embed in, as the framework's addToDesktop wants it (nullptr for none).
void* parentHandle(const clap_window_t& window);

// True where the framework's messages reach the thread that made its message manager through
// the host's own event loop (Windows: a hidden window of that thread), so the wrapper neither runs
// a message thread of its own nor drives the queue from host timers.
extern const bool hostRunsMessages;
} // namespace clapwindow
