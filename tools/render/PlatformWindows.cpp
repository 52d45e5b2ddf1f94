// The renderer's operating-system layer on Windows: binary standard streams, console control
// events (Ctrl+C, Ctrl+Break, a closed console window, log-off, shut-down) and crashes in place of
// POSIX signals, and output files written under a temporary name beside the target and moved onto
// it when finished. Paths are UTF-8, as the rest of the renderer has them, and go to the system's
// wide-character calls.
#include "Platform.h"

#include <windows.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <string>

namespace platform
{
namespace
{
// The status a console program ends with when Ctrl+C ends it (STATUS_CONTROL_C_EXIT).
constexpr UINT controlCExit = 0xC000013AU;

std::string lowerFirst(std::string text)
{
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' &&
        (text.size() < 2 || text[1] < 'A' || text[1] > 'Z'))
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

std::string describeErrno(int number)
{
    return lowerFirst(std::strerror(number));
}

// The system's words for a Win32 error, without the full stop and line end it ends with.
std::string describeError(DWORD number)
{
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        number, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&text), 0, nullptr);
    std::string words =
        length > 0 && text != nullptr ? std::string(text, length) : "system error " + std::to_string(number);
    if (text != nullptr)
        LocalFree(text);
    while (!words.empty() &&
           (words.back() == '\n' || words.back() == '\r' || words.back() == '.' || words.back() == ' '))
        words.pop_back();
    return lowerFirst(words);
}

// UTF-8 to UTF-16 into a fixed buffer, so it may run in a handler (no allocation). False when the
// path does not fit.
bool toWide(const char* path, wchar_t* wide, int capacity) noexcept
{
    return MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, capacity) > 0;
}

std::wstring toWide(const std::string& path)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), length);
    wide.resize(wcslen(wide.c_str()));
    return wide;
}

std::wstring folderOf(const std::wstring& path)
{
    const auto slash = path.find_last_of(L"/\\");
    if (slash == std::wstring::npos)
        return L".";
    return path.substr(0, slash == 0 ? 1 : slash);
}

std::wstring nameOf(const std::wstring& path)
{
    const auto slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

BOOL WINAPI onConsoleControl(DWORD) noexcept
{
    // Every event (Ctrl+C, Ctrl+Break, the console window closed, log-off, shut-down) ends the
    // program; it runs on a thread of its own, while the main thread may still be writing.
    removeUnfinishedFiles();
    ExitProcess(controlCExit);
}

void onSignal(int signalNumber) noexcept
{
    removeUnfinishedFiles();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

LONG WINAPI onCrash(EXCEPTION_POINTERS*) noexcept
{
    removeUnfinishedFiles();
    return EXCEPTION_CONTINUE_SEARCH; // the crash ends the program with its own status
}

class WindowsOutputFile final : public OutputFile
{
public:
    // `target` empty: a scratch file, which the system deletes when its handle closes (whatever
    // ends the program).
    WindowsOutputFile(const std::string& targetPath, std::string& why) : target(toWide(targetPath))
    {
        if (target.empty())
        {
            wchar_t folder[MAX_PATH + 1];
            wchar_t name[MAX_PATH + 1];
            if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"brv", 0, name) == 0)
            {
                why = describeError(GetLastError());
                return;
            }
            handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        }
        else
        {
            const std::wstring stem = folderOf(target) + L"\\." + nameOf(target) + L".partial-";
            for (unsigned attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt)
            {
                const std::wstring candidate =
                    stem + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(attempt);
                handle = CreateFileW(candidate.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
                if (handle != INVALID_HANDLE_VALUE)
                {
                    temporaryName = candidate;
                    const int size =
                        WideCharToMultiByte(CP_UTF8, 0, candidate.c_str(), -1, nullptr, 0, nullptr, nullptr);
                    temporaryNameUtf8.assign(static_cast<size_t>(size > 0 ? size : 1), '\0');
                    WideCharToMultiByte(CP_UTF8, 0, candidate.c_str(), -1, temporaryNameUtf8.data(), size,
                                        nullptr, nullptr);
                    temporaryNameUtf8.resize(std::strlen(temporaryNameUtf8.c_str()));
                    unfinished = std::make_unique<UnfinishedFile>(temporaryNameUtf8);
                }
                else if (GetLastError() != ERROR_FILE_EXISTS)
                    break;
            }
        }
        if (handle == INVALID_HANDLE_VALUE)
            why = describeError(GetLastError());
    }

    ~WindowsOutputFile() override
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
        if (!temporaryName.empty() && !committed)
            DeleteFileW(temporaryName.c_str());
    }

    bool opened() const { return handle != INVALID_HANDLE_VALUE; }

    bool write(const void* data, std::size_t size) override
    {
        if (!failure.empty())
            return false;
        const auto* bytes = static_cast<const char*>(data);
        while (size > 0)
        {
            const DWORD chunk = size > 0x40000000U ? 0x40000000U : static_cast<DWORD>(size);
            DWORD wrote = 0;
            if (!WriteFile(handle, bytes, chunk, &wrote, nullptr))
                return fail(GetLastError());
            if (wrote == 0)
                return fail(ERROR_DISK_FULL);
            bytes += wrote;
            size -= wrote;
            position += wrote;
        }
        return true;
    }

    bool setPosition(std::int64_t newPosition) override
    {
        if (!failure.empty())
            return false;
        LARGE_INTEGER to;
        to.QuadPart = newPosition;
        if (!SetFilePointerEx(handle, to, nullptr, FILE_BEGIN))
            return fail(GetLastError());
        position = newPosition;
        return true;
    }

    std::int64_t getPosition() const override { return position; }

    std::int64_t read(void* data, std::size_t size) override
    {
        DWORD got = 0;
        const DWORD chunk = size > 0x40000000U ? 0x40000000U : static_cast<DWORD>(size);
        if (!ReadFile(handle, data, chunk, &got, nullptr))
        {
            fail(GetLastError());
            return -1;
        }
        position += got;
        return got;
    }

    bool commit() override
    {
        if (!failure.empty() || temporaryName.empty())
            return false;
        // The data on the disk before the name: a full or failing disk shows here at the latest.
        if (!FlushFileBuffers(handle))
            return fail(GetLastError());
        const HANDLE closing = handle;
        handle = INVALID_HANDLE_VALUE;
        if (!CloseHandle(closing))
            return fail(GetLastError());
        // Replaces a file already there whole or not at all.
        if (!MoveFileExW(temporaryName.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return fail(GetLastError());
        committed = true;
        unfinished.reset();
        return true;
    }

    std::string error() const override { return failure; }

private:
    bool fail(DWORD number)
    {
        if (failure.empty())
            failure = describeError(number);
        return false;
    }

    std::wstring target, temporaryName;
    std::string temporaryNameUtf8, failure;
    std::unique_ptr<UnfinishedFile> unfinished;
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::int64_t position = 0;
    bool committed = false;
};

int descriptorOf(StandardStream stream)
{
    return stream == StandardStream::input ? 0 : stream == StandardStream::output ? 1 : 2;
}
} // namespace

void useBinaryStandardStreams()
{
    // Text mode would turn every byte 10 of the audio into 13 10 (and end input at a byte 26).
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

bool isTerminal(StandardStream stream)
{
    return _isatty(descriptorOf(stream)) != 0;
}

std::int64_t readStandardInput(void* data, std::size_t size, std::string& why)
{
    const unsigned chunk = size > 0x40000000U ? 0x40000000U : static_cast<unsigned>(size);
    const int got = _read(0, data, chunk);
    if (got < 0)
        why = describeErrno(errno);
    return got;
}

bool writeStandardOutput(const void* data, std::size_t size, std::string& why)
{
    // Windows has no SIGPIPE: a reader that went away shows as a failed write ("broken pipe"),
    // which the caller reports like any other.
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        const unsigned chunk = size > 0x40000000U ? 0x40000000U : static_cast<unsigned>(size);
        const int wrote = _write(1, bytes, chunk);
        if (wrote < 0)
        {
            why = describeErrno(errno);
            return false;
        }
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

void installFatalEndHandlers()
{
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGSEGV, SIGFPE, SIGILL, SIGABRT})
        std::signal(signalNumber, onSignal);
    SetUnhandledExceptionFilter(onCrash);
}

void removeFileNow(const char* path) noexcept
{
    wchar_t wide[32768];
    if (toWide(path, wide, 32768))
        DeleteFileW(wide);
}

std::unique_ptr<OutputFile> createOutputFile(const std::string& target, std::string& why)
{
    if (target.empty())
    {
        why = "no file name";
        return nullptr;
    }
    auto file = std::make_unique<WindowsOutputFile>(target, why);
    if (!file->opened())
        return nullptr;
    return file;
}

std::unique_ptr<OutputFile> createScratchFile(std::string& why)
{
    auto file = std::make_unique<WindowsOutputFile>(std::string(), why);
    if (!file->opened())
        return nullptr;
    return file;
}
} // namespace platform
