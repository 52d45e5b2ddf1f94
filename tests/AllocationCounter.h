// Counts heap allocations made by the current thread while a ScopedAllocationCounter lives.
// The test binary replaces the global operator new to do the counting; other threads (the
// convolution's loader, the message thread) are not counted.
#pragma once

class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter() noexcept;
    long count() const noexcept;

private:
    long start;
};
