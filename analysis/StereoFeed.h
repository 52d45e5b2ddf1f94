// The output's samples on their way from the audio thread to a display: a single-producer,
// single-consumer ring of (left, right) pairs of fixed capacity. The audio thread pushes, the
// display pops; no lock, no allocation after construction. A pair is written before the write
// position moves past it, so the reader never sees half of one; what does not fit (a reader that
// fell behind) is dropped whole, newest first. Nothing is pushed while no display has said it
// reads (an editor that is closed costs the audio thread one load).
#pragma once

#include <algorithm>
#include <atomic>
#include <vector>

namespace analysis
{
class StereoFeed
{
public:
    static constexpr int defaultCapacity = 1 << 14; // 0.34 s at 48 kHz, ten 30 Hz frames

    explicit StereoFeed(int capacity = defaultCapacity)
        : size(ceilingPowerOfTwo(std::max(2, capacity))), left(static_cast<size_t>(size)),
          right(static_cast<size_t>(size))
    {
    }

    // The display's side: whether a display reads (set on opening and closing it).
    void setReading(bool reading) noexcept { readingNow.store(reading, std::memory_order_release); }
    bool isReading() const noexcept { return readingNow.load(std::memory_order_acquire); }

    // The audio thread's side: appends `count` pairs (right may equal left for one channel), as
    // many as fit; returns how many went in.
    int push(const float* l, const float* r, int count) noexcept
    {
        if (!isReading() || count <= 0)
            return 0;
        const auto write = writePosition.load(std::memory_order_relaxed);
        const auto read = readPosition.load(std::memory_order_acquire);
        const int room = size - static_cast<int>(write - read);
        const int n = std::min(count, room);
        for (int i = 0; i < n; ++i)
        {
            const auto at = static_cast<size_t>((write + static_cast<unsigned>(i)) & mask());
            left[at] = l[i];
            right[at] = r[i];
        }
        writePosition.store(write + static_cast<unsigned>(n), std::memory_order_release);
        return n;
    }

    // The display's side: takes up to `count` pairs, oldest first; returns how many.
    int pop(float* l, float* r, int count) noexcept
    {
        const auto read = readPosition.load(std::memory_order_relaxed);
        const auto write = writePosition.load(std::memory_order_acquire);
        const int n = std::min(count, static_cast<int>(write - read));
        for (int i = 0; i < n; ++i)
        {
            const auto at = static_cast<size_t>((read + static_cast<unsigned>(i)) & mask());
            l[i] = left[at];
            r[i] = right[at];
        }
        readPosition.store(read + static_cast<unsigned>(n), std::memory_order_release);
        return n;
    }

    int capacity() const noexcept { return size; }

private:
    static int ceilingPowerOfTwo(int n) noexcept
    {
        int p = 1;
        while (p < n)
            p <<= 1;
        return p;
    }
    unsigned mask() const noexcept { return static_cast<unsigned>(size - 1); }

    const int size;
    std::vector<float> left, right;
    std::atomic<unsigned> writePosition{0}, readPosition{0};
    std::atomic<bool> readingNow{false};
};
} // namespace analysis
