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

// Every value is +0 (the values a filter produces from +0).
inline bool allPositiveZero(const float* x, int count) noexcept
{
    return orOfBits(x, count, 0xffffffffu) == 0;
}

// Every value is +0 or -0.
inline bool allZero(const float* x, int count) noexcept
{
    return orOfBits(x, count, 0x7fffffffu) == 0;
}
} // namespace silence
