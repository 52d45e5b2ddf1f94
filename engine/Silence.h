// Tests for digital silence that the engine's stages use to skip work whose result they know:
// a filter over a history and an input of +0 gives +0, and the recurrent cell on a zero state and
// a zero input stays at zero. Bit tests, so they vectorise and treat NaNs as sound.
#pragma once

#include <cstdint>
#include <cstring>

namespace silence
{
// The bits of x[0 .. count - 1] ORed together, with or without the sign bits.
inline std::uint32_t orOfBits(const float* x, int count, std::uint32_t mask) noexcept
{
    std::uint32_t bits = 0;
    for (int i = 0; i < count; ++i)
    {
        std::uint32_t value;
        std::memcpy(&value, x + i, sizeof(value));
        bits |= value & mask;
    }
    return bits;
}

// Whether the masked bits of x[0 .. count - 1] are all zero: by runs of 64, stopping at the first
// run with sound (so sound costs next to nothing to tell).
inline bool noBits(const float* x, int count, std::uint32_t mask) noexcept
{
    if (count > 0 && orOfBits(x + count - 1, 1, mask) != 0) // sound ends most blocks that have any
        return false;
    constexpr int run = 64;
    int at = 0;
    for (; at + run <= count; at += run)
        if (orOfBits(x + at, run, mask) != 0)
            return false;
    return orOfBits(x + at, count - at, mask) == 0;
}

// Every value is +0 (the values a filter produces from +0).
inline bool allPositiveZero(const float* x, int count) noexcept
{
    return noBits(x, count, 0xffffffffu);
}

// Every value is +0 or -0.
inline bool allZero(const float* x, int count) noexcept
{
    return noBits(x, count, 0x7fffffffu);
}
} // namespace silence
