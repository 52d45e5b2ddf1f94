/*
 * Puts counting versions of the malloc family and pthread_mutex_lock in front of glibc's own.
 * Event counts and probe depth belong to each thread, and a probe reports the difference from the
 * counts it saw at construction. The byte total is shared by all threads and is kept up to date
 * whether or not a probe is active.
 */
#include "AudioThreadProbe.h"

#include <atomic>
#include <cstddef>
#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>

// The C library's own entry points (glibc exports them for exactly this use).
extern "C"
{
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void* __libc_valloc(std::size_t);
void* __libc_pvalloc(std::size_t);
void __libc_free(void*);
}

namespace
{
// A depth, not a flag, so probes can nest. Being per thread, a probe must be destroyed on the
// thread that created it.
thread_local int probing = 0;
thread_local long allocations = 0;
thread_local long locks = 0;

// Bytes the program holds, by the allocator's own measure of each block (all threads).
std::atomic<long> bytesInUse{0};

inline void countAllocation() noexcept
{
    if (probing > 0)
        ++allocations;
}

inline void* taken(void* pointer) noexcept
{
    // Adds the usable size, which can exceed the request, because given() can read the same figure
    // back from the block later.
    if (pointer != nullptr)
        bytesInUse.fetch_add(static_cast<long>(malloc_usable_size(pointer)), std::memory_order_relaxed);
    return pointer;
}

inline void given(void* pointer) noexcept
{
    if (pointer != nullptr)
        bytesInUse.fetch_sub(static_cast<long>(malloc_usable_size(pointer)), std::memory_order_relaxed);
}
} // namespace

long heapBytesInUse() noexcept
{
    return bytesInUse.load();
}

ScopedAudioThreadProbe::ScopedAudioThreadProbe() noexcept : start{allocations, locks}
{
    ++probing;
}

ScopedAudioThreadProbe::~ScopedAudioThreadProbe() noexcept
{
    --probing;
}

AudioThreadCounts ScopedAudioThreadProbe::counts() const noexcept
{
    return {allocations - start.allocations, locks - start.locks};
}

extern "C"
{
void* malloc(std::size_t size)
{
    countAllocation();
    return taken(__libc_malloc(size));
}

void* calloc(std::size_t count, std::size_t size)
{
    countAllocation();
    return taken(__libc_calloc(count, size));
}

void* realloc(void* pointer, std::size_t size)
{
    countAllocation();
    // Read before the call, since the old block may no longer exist after it.
    const long before = pointer != nullptr ? static_cast<long>(malloc_usable_size(pointer)) : 0;
    void* moved = __libc_realloc(pointer, size);
    // A failed resize leaves the old block allocated, so its bytes stay counted. Growing from 24
    // to 40 usable bytes subtracts 24, then adds 40.
    if (moved != nullptr || size == 0)
        bytesInUse.fetch_sub(before, std::memory_order_relaxed);
    return taken(moved);
}

void* memalign(std::size_t alignment, std::size_t size)
{
    countAllocation();
    return taken(__libc_memalign(alignment, size));
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    countAllocation();
    return taken(__libc_memalign(alignment, size));
}

int posix_memalign(void** pointer, std::size_t alignment, std::size_t size)
{
    countAllocation();
    // The second test rejects values that are not powers of two: 24 & 23 is 16, so 24 fails.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return 22; // EINVAL
    void* p = taken(__libc_memalign(alignment, size));
    if (p == nullptr)
        return 12; // ENOMEM
    *pointer = p;
    return 0;
}

void* valloc(std::size_t size)
{
    countAllocation();
    return taken(__libc_valloc(size));
}

void* pvalloc(std::size_t size)
{
    countAllocation();
    return taken(__libc_pvalloc(size));
}

void free(void* pointer)
{
    // Must come before the release, while the block's size can still be read.
    given(pointer);
    __libc_free(pointer);
}

int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    // The C library's own, found once (a plain atomic: a guarded static would lock in here).
    using Lock = int (*)(pthread_mutex_t*);
    static std::atomic<Lock> next{nullptr};
    Lock lock = next.load(std::memory_order_acquire);
    if (lock == nullptr)
    {
        // RTLD_NEXT skips this definition, which would otherwise call itself. Threads racing here
        // look up the same function, so a repeated store does no harm.
        lock = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
        next.store(lock, std::memory_order_release);
    }
    if (probing > 0)
        ++locks;
    return lock(mutex);
}
}
