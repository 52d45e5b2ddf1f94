/*
 * Replaces the global operator new and delete, so ordinary C++ allocations in the program pass
 * through two helpers that add to a per-thread tally while a counter is alive on that thread. A
 * counter notes the tally when it is built and reports the growth since. Direct calls to malloc
 * are not seen.
 */
#include "AllocationCounter.h"
#include "TestPlatform.h"

#include <cstdlib>
#include <new>

namespace
{
// A depth rather than a flag: when an inner counter ends, an enclosing one keeps counting.
thread_local int countingDepth = 0;
// Never reset, since each live counter subtracts its own starting value.
thread_local long allocations = 0;

void* allocate(std::size_t size)
{
    if (countingDepth > 0)
        ++allocations;
    // malloc(0) may return null, which would look like a failure here, so an empty request takes
    // one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (countingDepth > 0)
        ++allocations;
    const auto align = static_cast<std::size_t>(alignment);
    // Rounds up to a multiple of the alignment: 20 bytes at 16 give 35 / 16 * 16 = 32, and 0 bytes
    // give 16.
    const std::size_t rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
    if (void* p = testplatform::alignedAllocate(align, rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

ScopedAllocationCounter::ScopedAllocationCounter() noexcept : start(allocations)
{
    ++countingDepth;
}

ScopedAllocationCounter::~ScopedAllocationCounter() noexcept
{
    --countingDepth;
}

long ScopedAllocationCounter::count() const noexcept
{
    return allocations - start;
}

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // An exception leaving a noexcept function would end the program, so bad_alloc becomes null
    // here.
    try
    {
        return allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
// The aligned forms must release through the partner of alignedAllocate, not std::free.
void operator delete(void* p, std::align_val_t) noexcept
{
    testplatform::alignedFree(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    testplatform::alignedFree(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    testplatform::alignedFree(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    testplatform::alignedFree(p);
}
