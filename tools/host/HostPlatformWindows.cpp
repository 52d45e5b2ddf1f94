// The host tool's system layer on Windows: LoadLibrary, CreateProcess, a timer thread in place of
// alarm, the working set as the resident size, and HWNDs for CLAP editors. Paths and arguments are
// UTF-8.
#include "HostPlatform.h"

#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <thread>

namespace hostplatform
{
namespace
{
std::wstring toWide(const std::string& text)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), length);
    wide.resize(wcslen(wide.c_str()));
    return wide;
}

// One argument quoted as the C runtime's command-line parser reads it back.
std::wstring quoted(const std::wstring& argument)
{
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : argument)
    {
        if (c == L'\\')
        {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// The status a process ended by the time limit ends with (as SIGALRM's 14 on POSIX).
constexpr UINT timedOut = 14;
HANDLE timer = nullptr;
} // namespace

SharedLibrary::SharedLibrary(const std::string& path)
    : handle(LoadLibraryExW(toWide(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH))
{
}

SharedLibrary::~SharedLibrary()
{
    if (handle != nullptr)
        FreeLibrary(static_cast<HMODULE>(handle));
}

void* SharedLibrary::symbol(const char* name) const
{
    return handle != nullptr ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name))
                             : nullptr;
}

WorkerEnd runWorker(const std::vector<std::string>& arguments)
{
    WorkerEnd end;
    if (arguments.empty())
        return end;
    std::wstring commandLine;
    for (const auto& a : arguments)
        commandLine += (commandLine.empty() ? L"" : L" ") + quoted(toWide(a));
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    const std::wstring program = toWide(arguments.front());
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return end;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    end.started = true;
    // Exception codes (0xC0000005, an access violation) are how a crash ends a process here.
    end.exitedNormally = code < 0xC0000000U;
    end.status = static_cast<int>(code);
    char text[32];
    std::snprintf(text, sizeof(text), end.exitedNormally ? "exit %lu" : "exception 0x%08lx",
                  static_cast<unsigned long>(code));
    end.description = text;
    return end;
}

void limitTime(unsigned seconds)
{
    if (timer != nullptr)
    {
        DeleteTimerQueueTimer(nullptr, timer, nullptr);
        timer = nullptr;
    }
    if (seconds == 0)
        return;
    CreateTimerQueueTimer(
        &timer, nullptr, [](void*, BOOLEAN) { TerminateProcess(GetCurrentProcess(), timedOut); }, nullptr,
        seconds * 1000U, 0, WT_EXECUTEONLYONCE);
}

long residentBytes()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)))
        return 0;
    return static_cast<long>(counters.WorkingSetSize);
}
const char* const clapWindowApi = CLAP_WINDOW_API_WIN32;

clap_window_t clapWindow(void* nativeHandle)
{
    clap_window_t window{};
    window.api = clapWindowApi;
    window.win32 = nativeHandle;
    return window;
}
} // namespace hostplatform
