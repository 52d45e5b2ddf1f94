// The audio-thread probe on Windows: there is none. On Linux the host executable interposes the
// C library's allocation functions and pthread_mutex_lock to count what the audio thread does;
// Windows' C runtime and locks offer no such seam to a plain executable. The checks that need the
// probe (--audio-thread, --lifecycle) therefore end as skipped here (status 77); the Linux build
// runs them over the same shared code.
#include "AudioThreadProbe.h"

#include <cstdio>
#include <cstdlib>

namespace
{
[[noreturn]] void skip()
{
    std::printf(
        "skipped the allocation probe does not exist on Windows (the Linux check covers the shared code)\n");
    std::fflush(stdout);
    std::exit(77);
}
} // namespace

ScopedAudioThreadProbe::ScopedAudioThreadProbe() noexcept
{
    skip();
}

ScopedAudioThreadProbe::~ScopedAudioThreadProbe() noexcept = default;

AudioThreadCounts ScopedAudioThreadProbe::counts() const noexcept
{
    return start;
}

long heapBytesInUse() noexcept
{
    skip();
}
