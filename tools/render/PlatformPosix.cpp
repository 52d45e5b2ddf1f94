// The renderer's operating-system layer on POSIX systems (Linux, macOS): signals, file descriptors,
// and on Linux files without a name until they are finished (O_TMPFILE).
#include "Platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{
// Writes output through file descriptors so that the target's name appears at the end, and cleans
// up when a signal ends the program. A file starts nameless or under a temporary name, takes its
// data through checked writes, and on commit is synced, given a temporary name if it has none,
// closed and renamed onto the target. While a temporary name is registered, the signal handler can
// remove it; otherwise the destructor does. System errors are turned into lower-case phrases that
// fit inside a longer message.
std::string describeErrno(int number)
{
    std::string text = std::strerror(number);
    // A first capital followed by another capital is kept, so an abbreviation stays whole, while
    // "No space left on device" becomes "no space left on device".
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' &&
        (text.size() < 2 || text[1] < 'A' || text[1] > 'Z'))
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

// The files are removed first, because raising the signal under its default action does not come
// back. Ending by the same signal lets the parent process see the true cause.
void endWithSignal(int signalNumber)
{
    removeUnfinishedFiles();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
    // A crash signal raised by the faulting instruction comes back on return; either way the
    // default action ends the program now.
}

// "a/b.wav" gives "a", "/b.wav" gives "/" and "b.wav" gives ".", so the result can always be
// followed by a slash and a name.
std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Owns the descriptor and, where there is one, the temporary name. An empty temporaryName with an
// open descriptor means the file has no name in any folder.
class PosixOutputFile final : public OutputFile
{
public:
    // `target` empty: a scratch file.
    PosixOutputFile(std::string targetPath, std::string& why) : target(std::move(targetPath))
    {
        // A target's own folder is used because a link or a rename cannot cross file systems.
        const std::string folder = target.empty() ? temporaryFolder() : folderOf(target);
#ifdef O_TMPFILE
        // Opened without O_EXCL, which would forbid linking the file to a name later. If the call
        // fails, fd stays negative and the named way below is tried.
        fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666 & ~currentUmask());
#endif
        if (fd < 0)
        {
            // No nameless files here (another system, or a file system without them): a temporary
            // name beside the target, removed at every end the handlers catch.
            std::string pattern =
                target.empty()
                    ? folder + "/brevane-render-XXXXXX"
                    : folder + "/." + target.substr(target.find_last_of('/') + 1) + ".partial-XXXXXX";
            // mkstemp replaces the X's in place, so the pattern then holds the real name. For
            // "out/take.wav" it begins "out/.take.wav.partial-". The file is created with mode
            // 0600, hence the fchmod below for one that will be kept.
            fd = ::mkstemp(pattern.data());
            if (fd >= 0)
            {
                temporaryName = pattern;
                unfinished = std::make_unique<UnfinishedFile>(temporaryName);
                if (target.empty())
                {
                    ::unlink(temporaryName.c_str()); // a scratch file needs no name at all
                    // Unregistered after the unlink, so the name is never on disk without being in
                    // the table. The data lives on until the descriptor closes.
                    unfinished.reset();
                    temporaryName.clear();
                }
                else
                    ::fchmod(fd, 0666 & ~currentUmask());
            }
        }
        if (fd < 0)
            why = describeErrno(errno);
    }

    // Covers a failed commit as well as an abandoned file: unless the rename succeeded, the
    // temporary name is removed.
    ~PosixOutputFile() override
    {
        if (fd >= 0)
            ::close(fd);
        if (!temporaryName.empty() && !committed)
            ::unlink(temporaryName.c_str());
    }

    // The constructor cannot return a failure, so the factory functions ask here before handing
    // the object out.
    bool opened() const
    {
        return fd >= 0;
    }

    bool write(const void* data, std::size_t size) override
    {
        if (!failure.empty())
            return false;
        const auto* bytes = static_cast<const char*>(data);
        // A write may take fewer bytes than asked, so the loop goes on from where it stopped; one
        // interrupted by a signal is simply repeated.
        while (size > 0)
        {
            const auto wrote = ::write(fd, bytes, size);
            if (wrote < 0 && errno == EINTR)
                continue;
            // A write that takes nothing sets no errno, so it is recorded as a full disk instead
            // of looping for ever.
            if (wrote <= 0)
                return fail(wrote < 0 ? errno : ENOSPC);
            bytes += wrote;
            size -= static_cast<std::size_t>(wrote);
            position += wrote;
        }
        return true;
    }

    bool setPosition(std::int64_t newPosition) override
    {
        if (!failure.empty())
            return false;
        if (::lseek(fd, static_cast<off_t>(newPosition), SEEK_SET) < 0)
            return fail(errno);
        // Changed after the seek has succeeded, so it keeps matching the descriptor's own offset.
        position = newPosition;
        return true;
    }

    std::int64_t getPosition() const override
    {
        return position;
    }

    // May return fewer bytes than asked before the end; a caller that needs a full block calls
    // again until it gets 0.
    std::int64_t read(void* data, std::size_t size) override
    {
        for (;;)
        {
            const auto got = ::read(fd, data, size);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
            {
                fail(errno);
                return -1;
            }
            position += got;
            return got;
        }
    }

    bool commit() override
    {
        // A scratch file is refused here without recording a failure, so error() stays empty for
        // it.
        if (!failure.empty() || target.empty())
            return false;
        // The data on the disk before the name: a full or failing disk shows here at the latest.
        if (::fsync(fd) != 0 && errno != EINVAL)
            return fail(errno);
        if (temporaryName.empty())
        {
            // A nameless file gets a temporary name by linking it, then the target's by a rename,
            // so a file already there is replaced whole or not at all.
            std::string pattern =
                folderOf(target) + "/." + target.substr(target.find_last_of('/') + 1) + ".partial-XXXXXX";
            // mkstemp serves here to find an unused name. Its file is removed again because linkat
            // refuses a name that exists.
            const int probe = ::mkstemp(pattern.data());
            if (probe < 0)
                return fail(errno);
            ::close(probe);
            ::unlink(pattern.c_str());
            // For descriptor 5 this is "/proc/self/fd/5", a symbolic link that AT_SYMLINK_FOLLOW
            // resolves to the open nameless file.
            const std::string self = "/proc/self/fd/" + std::to_string(fd);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, pattern.c_str(), AT_SYMLINK_FOLLOW) != 0 &&
                ::linkat(fd, "", AT_FDCWD, pattern.c_str(), AT_EMPTY_PATH) !=
                    0) // no /proc: by the descriptor
                return fail(errno);
            // From here the file is in the same state as one made by mkstemp at the start, and
            // both take the same last steps.
            temporaryName = pattern;
            unfinished = std::make_unique<UnfinishedFile>(temporaryName);
        }
        const int closing = fd;
        // Cleared before closing, so the destructor does not close the number again even when
        // close reports an error.
        fd = -1;
        if (::close(closing) != 0)
            return fail(errno);
        // If this fails, committed stays false and the destructor removes the temporary name; a
        // file already at the target is untouched.
        if (::rename(temporaryName.c_str(), target.c_str()) != 0)
            return fail(errno);
        committed = true;
        unfinished.reset();
        return true;
    }

    std::string error() const override
    {
        return failure;
    }

    static std::string temporaryFolder()
    {
        const char* folder = std::getenv("TMPDIR");
        return folder != nullptr && *folder != '\0' ? std::string(folder) : std::string("/tmp");
    }

private:
    // Keeps the first failure, since later ones are often its consequences. Returns false so that
    // a caller can record and return in one statement.
    bool fail(int number)
    {
        if (failure.empty())
            failure = describeErrno(number);
        return false;
    }

    static mode_t currentUmask()
    {
        // POSIX has no call that just reads the mask, so it is set to a stand-by value and put
        // back. With a mask of 022, mode 0666 becomes 0644.
        const mode_t mask = ::umask(022);
        ::umask(mask);
        return mask;
    }

    std::string target, temporaryName, failure;
    std::unique_ptr<UnfinishedFile> unfinished;
    int fd = -1;
    std::int64_t position = 0;
    bool committed = false;
};
} // namespace

// POSIX streams make no difference between text and binary, so there is nothing to switch.
void useBinaryStandardStreams() {}

bool isTerminal(StandardStream stream)
{
    const int fd = stream == StandardStream::input    ? STDIN_FILENO
                   : stream == StandardStream::output ? STDOUT_FILENO
                                                      : STDERR_FILENO;
    return ::isatty(fd) != 0;
}

// A pipe may deliver less than asked, so a short count is not the end; 0 is.
std::int64_t readStandardInput(void* data, std::size_t size, std::string& why)
{
    for (;;)
    {
        const auto got = ::read(STDIN_FILENO, data, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            why = describeErrno(errno);
        return got;
    }
}

// Repeats until the whole block is out, as a pipe may take part of it. Bytes written before a
// failure stay written.
bool writeStandardOutput(const void* data, std::size_t size, std::string& why)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        const auto wrote = ::write(STDOUT_FILENO, bytes, size);
        if (wrote < 0 && errno == EINTR)
            continue;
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
    for (const int signalNumber :
         {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGSEGV, SIGFPE, SIGBUS, SIGILL, SIGABRT})
    {
        struct sigaction action
        {
        };
        action.sa_handler = endWithSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESETHAND puts the default action back on entry, so a second fault during the cleanup
        // ends the program instead of starting it again. SA_NODEFER leaves the signal unblocked,
        // so the raise inside the handler takes effect at once.
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        ::sigaction(signalNumber, &action, nullptr);
    }
}

// unlink is among the calls POSIX permits in a signal handler. Its result is ignored, as a file
// that is already gone needs nothing more.
void removeFileNow(const char* path) noexcept
{
    ::unlink(path);
}

std::unique_ptr<OutputFile> createOutputFile(const std::string& target, std::string& why)
{
    // On failure the constructor has already filled in the reason, and the half-made object is
    // destroyed on return.
    auto file = std::make_unique<PosixOutputFile>(target, why);
    if (!file->opened())
        return nullptr;
    return file;
}

std::unique_ptr<OutputFile> createScratchFile(std::string& why)
{
    // The empty target is what selects a scratch file in the constructor, and what makes commit()
    // refuse it.
    auto file = std::make_unique<PosixOutputFile>(std::string(), why);
    if (!file->opened())
        return nullptr;
    return file;
}
} // namespace platform
