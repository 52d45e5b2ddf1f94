#include "GruCell.h"

#include "ModelDocument.h"
#include "Silence.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

void WeightRamp::build(const cellkernel::PackedWeights& start, const cellkernel::PackedWeights& end) noexcept
{
    a = start;
    b = end;
    n = 0;
    halfGates = cellkernel::gatesAreZero(a) && cellkernel::gatesAreZero(b);
}

void WeightRamp::setLength(int numSamples) noexcept
{
    n = numSamples;
    if (numSamples < 2)
    {
        d = {};
        return;
    }
    const float steps = static_cast<float>(numSamples - 1);
    for (int r = 0; r < cellkernel::packedRows; ++r)
        for (int k = 0; k < cellkernel::packedColumns; ++k)
            d.rows[r][k] = (b.rows[r][k] - a.rows[r][k]) / steps;
}

cellkernel::PackedWeights WeightRamp::at(int i) const noexcept
{
    cellkernel::PackedWeights m;
    at(i, m);
    return m;
}

void WeightRamp::at(int i, cellkernel::PackedWeights& m) const noexcept
{
    if (i == 0)
        m = a;
    else if (i == n - 1)
        m = b;
    else
    {
        const float position = static_cast<float>(i);
        for (int r = 0; r < cellkernel::packedRows; ++r)
            for (int k = 0; k < cellkernel::packedColumns; ++k)
                m.rows[r][k] = position * d.rows[r][k] + a.rows[r][k];
    }
}

void WeightRamp::buildPart(const WeightRamp& whole, int first, int count) noexcept
{
    whole.at(first, a);
    whole.at(first + count - 1, b);
    d = whole.d;
    n = count;
    halfGates = whole.halfGates; // every matrix between ends without gate weights has none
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
    loadOutputLayer(readModelArray(document, "linear_out.weight", 2 * cellkernel::hidden));
}

void GruCell::loadOutputLayer(const ModelData& model) noexcept
{
    loadOutputLayer(model.out);
}

void GruCell::loadOutputLayer(const std::vector<float>& values) noexcept
{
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

int GruCell::silentSteps(float* const* channels, int numSamples) const noexcept
{
    if (!silence::allZero(h, cellkernel::stateLength))
        return 0;
    const float* left = channels[0];
    const float* right = numChannels > 1 ? channels[1] : channels[0];
    // Zeros (either sign) in whole runs of 16, then sample by sample to the first sound.
    constexpr int run = 16;
    int count = 0;
    while (count + run <= numSamples && silence::allZero(left + count, run) &&
           silence::allZero(right + count, run))
        count += run;
    while (count < numSamples && left[count] == 0.0f && right[count] == 0.0f)
        ++count;
    return count;
}

void GruCell::passSilence(float* const* channels, int count) noexcept
{
    // From a zero state, a zero input gives a state of +0 in every unit and outputs of +0 whatever
    // the (finite) weights are: a step's every sum is of zeros, both gates are sigmoid(0) = 1/2
    // and the candidate tanh(0) = 0. So these steps need not run; only -0 samples become +0.
    for (int c = 0; c < numChannels; ++c)
        std::fill(channels[c], channels[c] + count, 0.0f);
    std::fill(std::begin(h), std::end(h), 0.0f);
    y[0] = y[1] = 0.0f;
}

bool GruCell::allFinite(const cellkernel::PackedWeights& weights) noexcept
{
    // Non-finite weights would turn the zeros into NaNs: those steps run as they are. (A value is
    // finite unless its exponent bits are all ones.)
    std::uint32_t nonFinite = 0;
    for (const auto& row : weights.rows)
        for (const float v : row)
        {
            std::uint32_t value;
            std::memcpy(&value, &v, sizeof(value));
            nonFinite |= static_cast<std::uint32_t>((value & 0x7f800000u) == 0x7f800000u);
        }
    return nonFinite == 0;
}

void GruCell::processBlock(float* const* channels, int numSamples,
                           const cellkernel::PackedWeights& weights) noexcept
{
    // Digital silence on a zero state (the state decays to exactly zero within a fraction of a
    // second of it) leaves everything at zero: the steps up to the first sound are skipped.
    int skipped = silentSteps(channels, numSamples);
    if (skipped > 0 && !allFinite(weights))
        skipped = 0;
    if (skipped > 0)
        passSilence(channels, skipped);
    if (skipped == numSamples)
        return;
    cellkernel::Args args;
    args.weights = &weights;
    args.halfGates = cellkernel::gatesAreZero(weights);
    float* rest[2] = {channels[0] + skipped, numChannels > 1 ? channels[1] + skipped : nullptr};
    run(args, rest, numSamples - skipped);
}

void GruCell::processBlockRamped(float* const* channels, int numSamples, WeightRamp& ramp) noexcept
{
    ramp.setLength(numSamples);
    processGlidePart(channels, numSamples, ramp);
}

void GruCell::processGlidePart(float* const* channels, int numSamples, const WeightRamp& ramp) noexcept
{
    // A ramped block is skipped only whole: sample i must use matrix i of the ramp.
    if (silentSteps(channels, numSamples) == numSamples && allFinite(ramp.start()) && allFinite(ramp.end()) &&
        allFinite(ramp.step()))
    {
        passSilence(channels, numSamples);
        return;
    }
    cellkernel::Args args;
    args.rampStart = &ramp.start();
    args.rampEnd = &ramp.end();
    args.rampStep = &ramp.step();
    args.halfGates = ramp.gatesAreZero();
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
