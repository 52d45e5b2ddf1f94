// Counts what one thread does that a real-time audio thread must not: heap allocations (every
// malloc-family call, from any library, including the plug-in's and the framework's) and mutex
// locks. The host executable provides the C library's allocation entry points and
// pthread_mutex_lock itself (AudioThreadProbe.cpp), forwarding to the C library, so calls from the
// loaded plug-in land here too. Only the thread inside a ScopedAudioThreadProbe is counted.
// heapBytesInUse() is what every thread holds on the heap, block by block as the allocator sizes
// them (unlike mallinfo, blocks the allocator keeps cached for reuse do not count).
#pragma once

struct AudioThreadCounts
{
    long allocations = 0;
    long locks = 0;
};

class ScopedAudioThreadProbe
{
public:
    ScopedAudioThreadProbe() noexcept;
    ~ScopedAudioThreadProbe() noexcept;
    AudioThreadCounts counts() const noexcept;

private:
    AudioThreadCounts start;
};

long heapBytesInUse() noexcept;
