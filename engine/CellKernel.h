// The recurrent cell's per-sample loop, in a packed weight layout that vector kernels read
// directly. Plain data only: this header is included by the kernel files that are compiled for
// particular instruction sets, so it must not pull in any inline code shared with other files.
#pragma once

namespace cellkernel
{
inline constexpr int hidden = 12;
inline constexpr int gateColumns = 3 * hidden; // reset 0..11 | update 12..23 | candidate 24..35
inline constexpr int packedColumns = 40;       // the 36 gate columns, then 4 columns of zeros
inline constexpr int stateLength = 16;         // the 12 hidden units, then 4 zeros
inline constexpr int packedRows = 2 + hidden;  // ih rows (input 0, 1), then hh rows

// Recurrent weights packed for the kernels: rows of 36 gate columns in the design's order,
// padded with zeros to 40 so every row is a whole number of 4- and 8-lane vectors.
//
//   column     0 .. 11 | 12 .. 23 | 24 .. 35  | 36 .. 39
//              reset   | update   | candidate | zero
//   row 0, 1:  ih[c][k], input channel c
//   row 2 + j: hh[j][k], hidden unit j
struct alignas(32) PackedWeights
{
    float rows[packedRows][packedColumns];
};

struct Args
{
    // Fixed weights (rampStart == nullptr), or a ramp: sample i of the block uses rampStart for
    // i = 0, rampEnd for i = numSamples - 1 and rampStart + i * rampStep in between.
    const PackedWeights* weights = nullptr;
    const PackedWeights* rampStart = nullptr;
    const PackedWeights* rampEnd = nullptr;
    const PackedWeights* rampStep = nullptr;
    const float (*outputWeights)[stateLength] = nullptr; // 2 rows, 12 used, the rest zero
    float* state = nullptr;                              // stateLength floats, 12 used, the rest zero
    float* channel0 = nullptr;
    float* channel1 = nullptr; // nullptr: mono, channel 0 feeds both inputs
    int numSamples = 0;
    float lastOutput[2] = {0.0f, 0.0f};
    // Every reset and update weight is zero (in the fixed weights, or at both ends of the ramp):
    // both gates are exactly one half, sigmoid(0), and the kernels skip computing them. The
    // results are the same to the bit.
    bool halfGates = false;
};

// Whether every reset and update weight of w is zero.
bool gatesAreZero(const PackedWeights& w) noexcept;

using Kernel = void (*)(Args&) noexcept;

// The portable kernel, built for every target: the reference the others are checked against.
void runPortable(Args& args) noexcept;
// Built on x86-64 only.
void runSse2(Args& args) noexcept;
void runAvx2(Args& args) noexcept;
void runAvx512(Args& args) noexcept;
// Built on arm64 only.
void runNeon(Args& args) noexcept;

struct Choice
{
    const char* name;
    Kernel kernel;
};

// Every kernel this processor can run, the portable one first and the fastest last; count is set
// to their number.
const Choice* available(int& count) noexcept;

// The fastest kernel this processor can run (the portable one where the environment variable
// BREVANE_KERNELS is "portable", for comparing builds for different processors sample by sample).
Kernel select() noexcept;
} // namespace cellkernel
