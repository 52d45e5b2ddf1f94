// The renderer's ties to the operating system: standard streams as bytes, whether one is a terminal,
// output files that take their name only when finished, and cleanup when the program is ended by an
// interrupt or a crash. One implementation per system (PlatformPosix.cpp, PlatformWindows.cpp); the
// table of unfinished files is shared (Platform.cpp). Everything here may be called from any thread
// unless it says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform
{
enum class StandardStream
{
    input,
    output,
    error
};

// Standard input and output carry audio bytes as they are (no newline translation). Call once, first.
void useBinaryStandardStreams();

bool isTerminal(StandardStream stream);

// Reads at most `size` bytes of standard input: the count read, 0 at its end, -1 on an error (`why`
// says it in the system's words, lower case).
std::int64_t readStandardInput(void* data, std::size_t size, std::string& why);

// Writes all of `data` to standard output. False with `why` set when it cannot. A reader that went
// away may instead end the program as a closed pipe does (POSIX: SIGPIPE, status 141), after the
// unfinished files are removed.
bool writeStandardOutput(const void* data, std::size_t size, std::string& why);

// Ends of the program that leave no unfinished file: interrupts (Ctrl+C, a closed terminal, a
// request to terminate, a closed pipe) and the crashes that can be caught (a fault in a decoding
// library). Each removes every UnfinishedFile, then ends the program as the system would have ended
// it (POSIX: by the same signal, 128 + its number in a shell). Call once, from the main thread.
void installFatalEndHandlers();

// Registers a path as unfinished for the object's lifetime: removed if the program is ended by one
// of the ends above. A fixed table (256 entries), so registering never allocates in the handler.
class UnfinishedFile
{
public:
    explicit UnfinishedFile(std::string path);
    ~UnfinishedFile();
    UnfinishedFile(const UnfinishedFile&) = delete;
    UnfinishedFile& operator=(const UnfinishedFile&) = delete;

private:
    std::string path;
    int slot = -1;
};

// Removes every registered unfinished file. Safe in a signal handler (no allocation, no lock).
void removeUnfinishedFiles() noexcept;
// Removes one file by its path. Safe in a signal handler.
void removeFileNow(const char* path) noexcept;

// A file being written that takes its name only when finished. Until commit() it has no name at all
// where the system allows it (Linux: O_TMPFILE) or a temporary one beside the target that is an
// UnfinishedFile, so neither a failure, an interrupt nor a crash leaves a partial file under any
// name. Every write, seek, the last flush and the close are checked; the first failure is kept in
// the system's words ("no space left on device") and every later call fails.
class OutputFile
{
public:
    virtual ~OutputFile() = default; // an uncommitted file is removed

    virtual bool write(const void* data, std::size_t size) = 0;
    virtual bool setPosition(std::int64_t position) = 0;
    virtual std::int64_t getPosition() const = 0;
    // Reads back what was written, from the current position (a scratch file's contents): the count
    // read, 0 at the end, -1 on an error.
    virtual std::int64_t read(void* data, std::size_t size) = 0;
    // Flushes and closes the file, then puts it at the target's name (replacing a file there). False
    // when any step fails; the file is then removed. A scratch file cannot be committed.
    virtual bool commit() = 0;
    // The first failure, in the system's words, lower case; empty while none.
    virtual std::string error() const = 0;
};

// An output file that becomes `target` on commit (made in the target's folder, so the commit is a
// rename). Nothing and `why` set when it cannot be made.
std::unique_ptr<OutputFile> createOutputFile(const std::string& target, std::string& why);

// A scratch file in the system's temporary folder, gone when the object goes and after any end of
// the program above (on Linux even after SIGKILL: it never has a name).
std::unique_ptr<OutputFile> createScratchFile(std::string& why);
} // namespace platform
