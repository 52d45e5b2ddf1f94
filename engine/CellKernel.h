// The recurrent cell's per-sample loop, in a packed weight layout that vector kernels read
// directly. Plain data only: this header is included by the kernel files that are compiled for
// particular instruction sets, so it must not pull in any inline code shared with other files.
#pragma once

namespace cellkernel
{
inline constexpr int hidden = 12;
inline constexpr int gateStride = 16;               // 12 units of a gate, padded to 16 lanes
inline constexpr int packedColumns = 3 * gateStride; // reset | update | candidate
inline constexpr int packedRows = 2 + hidden;        // ih rows (input 0, 1), then hh rows

// Recurrent weights packed for the kernels. Each gate group is padded from 12 to 16 columns so a
// vector never straddles two gates; the padding is zero.
//
//   column   0 .. 11 | 12..15 | 16 .. 27 | 28..31 | 32 .. 43  | 44..47
//            reset   |  pad   | update   |  pad   | candidate |  pad
//   row 0, 1:  ih[c][k], input channel c
//   row 2+j:   hh[j][k], hidden unit j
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
    const float (*outputWeights)[gateStride] = nullptr; // 2 rows, 12 used
    float* state = nullptr;                             // 16 floats, 12 used, padding zero
    float* channel0 = nullptr;
    float* channel1 = nullptr; // nullptr: mono, channel 0 feeds both inputs
    int numSamples = 0;
    float lastOutput[2] = {0.0f, 0.0f};
};

using Kernel = void (*)(Args&) noexcept;

void runSse2(Args& args) noexcept;
void runAvx2(Args& args) noexcept;

// The fastest kernel this processor can run.
Kernel select() noexcept;
} // namespace cellkernel
