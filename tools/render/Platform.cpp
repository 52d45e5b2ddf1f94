// The table of unfinished files, shared by every system's fatal-end handlers (Platform.h).
#include "Platform.h"

#include <array>
#include <atomic>
#include <utility>

namespace platform
{
namespace
{
// Fixed slots of atomics: a signal handler may only read them.
std::array<std::atomic<const char*>, 256> unfinishedFiles{};
} // namespace

UnfinishedFile::UnfinishedFile(std::string pathToRemove) : path(std::move(pathToRemove))
{
    for (size_t i = 0; i < unfinishedFiles.size(); ++i)
    {
        const char* empty = nullptr;
        if (unfinishedFiles[i].compare_exchange_strong(empty, path.c_str()))
        {
            slot = static_cast<int>(i);
            break;
        }
    }
}

UnfinishedFile::~UnfinishedFile()
{
    if (slot >= 0)
        unfinishedFiles[static_cast<size_t>(slot)].store(nullptr);
}

void removeUnfinishedFiles() noexcept
{
    for (auto& entry : unfinishedFiles)
        if (const char* path = entry.load())
            removeFileNow(path);
}
} // namespace platform
