/*
 * Runs a recurrent cell in place over blocks of one or two channels, with weights that are fixed
 * or glide across the block. Weights are first packed into the kernel's layout, then given
 * directly to processBlock or as the two ends of a WeightRamp to processBlockRamped. Both fill an
 * argument record and pass it to run, which adds the state and buffers and calls the kernel chosen
 * at construction. The state and last outputs carry over between blocks until a reset, and the
 * output layer must be loaded before processing for its weights to be other than zero.
 */
#include "GruCell.h"

#include "ModelDocument.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

void WeightRamp::build(const cellkernel::PackedWeights& start, const cellkernel::PackedWeights& end) noexcept
{
    a = start;
    b = end;
    // The step matrix still belongs to the previous ramp until setLength is called.
    n = 0;
}

void WeightRamp::setLength(int numSamples) noexcept
{
    n = numSamples;
    const float steps = static_cast<float>(numSamples - 1);
    for (int r = 0; r < cellkernel::packedRows; ++r)
        for (int k = 0; k < cellkernel::packedColumns; ++k)
            d.rows[r][k] = numSamples > 1 ? (b.rows[r][k] - a.rows[r][k]) / steps : 0.0f;
}

cellkernel::PackedWeights WeightRamp::at(int i) const noexcept
{
    if (i == 0)
        return a;
    // Returns the stored end because stepping there could miss it by rounding. Testing i == 0
    // first makes a one-sample ramp use the start.
    if (i == n - 1)
        return b;
    cellkernel::PackedWeights m;
    for (int r = 0; r < cellkernel::packedRows; ++r)
        for (int k = 0; k < cellkernel::packedColumns; ++k)
            m.rows[r][k] = static_cast<float>(i) * d.rows[r][k] + a.rows[r][k];
    return m;
}

void packWeights(const WeightGenerator::InputWeights& ih, const WeightGenerator::HiddenWeights& hh,
                 cellkernel::PackedWeights& packed) noexcept
{
    // Clears the padding cells that the loops below do not write.
    packed = {};
    for (int k = 0; k < cellkernel::gateColumns; ++k)
    {
        for (int c = 0; c < 2; ++c)
            packed.rows[c][k] = ih(c, k);
        for (int j = 0; j < cellkernel::hidden; ++j)
            packed.rows[2 + j][k] = hh(j, k);
    }
}

bool cellkernel::gatesAreZero(const PackedWeights& w) noexcept
{
    // Once per block: the magnitudes' bits ORed together (no early exit, so it vectorises).
    std::uint32_t bits = 0;
    for (int r = 0; r < packedRows; ++r)
        for (int k = 0; k < 2 * hidden; ++k)
        {
            // Masking off the sign bit makes -0.0f count as zero.
            std::uint32_t value;
            std::memcpy(&value, &w.rows[r][k], sizeof(value));
            bits |= value & 0x7fffffffu;
        }
    return bits == 0;
}

GruCell::GruCell() : kernel(cellkernel::select()) {}

void GruCell::loadOutputLayer(nlohmann::json& document)
{
    const auto values = readModelArray(document, "linear_out.weight", 2 * cellkernel::hidden);
    for (int r = 0; r < 2; ++r)
        for (int j = 0; j < cellkernel::hidden; ++j)
            wout[r][j] = values[static_cast<size_t>(r * cellkernel::hidden + j)];
}

void GruCell::prepare(int channels, int blockLength) noexcept
{
    numChannels = std::clamp(channels, 1, 2);
    preparedLength = blockLength;
    reset();
}

void GruCell::reset() noexcept
{
    std::fill(std::begin(h), std::end(h), 0.0f);
    y[0] = y[1] = 0.0f;
}

void GruCell::run(cellkernel::Args& args, float* const* channels, int numSamples) noexcept
{
    args.outputWeights = wout;
    args.state = h;
    args.channel0 = channels[0];
    // With one channel, channels[1] is never read, so the caller need not supply it.
    args.channel1 = numChannels > 1 ? channels[1] : nullptr;
    args.numSamples = numSamples;
    args.lastOutput[0] = y[0];
    args.lastOutput[1] = y[1];
    kernel(args);
    // The record holds copies of the last outputs, so they must be copied back for the next block
    // to continue from them.
    y[0] = args.lastOutput[0];
    y[1] = args.lastOutput[1];
}

void GruCell::processBlock(float* const* channels, int numSamples,
                           const cellkernel::PackedWeights& weights) noexcept
{
    cellkernel::Args args;
    args.weights = &weights;
    args.halfGates = cellkernel::gatesAreZero(weights);
    run(args, channels, numSamples);
}

void GruCell::processBlockRamped(float* const* channels, int numSamples, WeightRamp& ramp) noexcept
{
    ramp.setLength(numSamples);
    cellkernel::Args args;
    args.rampStart = &ramp.start();
    args.rampEnd = &ramp.end();
    args.rampStep = &ramp.step();
    // Gates that are zero at both ends are zero in every matrix between them, so checking the ends
    // is enough.
    args.halfGates = cellkernel::gatesAreZero(ramp.start()) && cellkernel::gatesAreZero(ramp.end());
    run(args, channels, numSamples);
}

void GruCell::step(const float* x, const cellkernel::PackedWeights& weights) noexcept
{
    // Processing overwrites its buffers, so the const input is copied to locals. The channel count
    // is forced to 2 for this call so that both inputs are used separately, then restored.
    float in0 = x[0], in1 = x[1];
    float* channels[2] = {&in0, &in1};
    const int saved = numChannels;
    numChannels = 2;
    processBlock(channels, 1, weights);
    numChannels = saved;
}
