// The gated recurrent cell that widens the signal: 2 inputs, 12 hidden units, no biases, and a
// fixed 2 x 12 output layer. Runs in place on the engine's model-rate work buffer, one step per
// model-rate sample, with fixed weights or with weights ramped across the block. The block
// operations take no lock and never allocate.
#pragma once

#include "CellKernel.h"
#include "WeightGenerator.h"

#include <nlohmann/json.hpp>

// A linear glide from one set of recurrent weights to another across one block of N samples:
// matrix i = i * d + A with d = (B - A) / (N - 1), matrix 0 = A and matrix N - 1 = B exactly.
// Holds only A, B and d; the cell evaluates matrix i on the fly. For N = 1 the block uses A.
class WeightRamp
{
public:
    void build(const cellkernel::PackedWeights& start, const cellkernel::PackedWeights& end) noexcept;

    // Sets the block length N and computes d; called by the cell before it runs the block.
    void setLength(int numSamples) noexcept;

    // Matrix i of the ramp, as the cell uses it (for tests and tools).
    cellkernel::PackedWeights at(int i) const noexcept;
    void at(int i, cellkernel::PackedWeights& matrix) const noexcept;

    // Samples first .. first + count - 1 of a whole glide (whose length is set), as a ramp of
    // count samples of its own: it starts and ends exactly at the whole glide's matrices there
    // and steps by the same d between them (so a glide over several blocks divides once).
    void buildPart(const WeightRamp& whole, int first, int count) noexcept;

    const cellkernel::PackedWeights& start() const noexcept { return a; }
    const cellkernel::PackedWeights& end() const noexcept { return b; }
    const cellkernel::PackedWeights& step() const noexcept { return d; }
    int length() const noexcept { return n; }
    // Every reset and update weight of both ends is zero (and so of every matrix between).
    bool gatesAreZero() const noexcept { return halfGates; }

private:
    cellkernel::PackedWeights a{}, b{}, d{};
    int n = 0;
    bool halfGates = false;
};

// Copies ih (2 x 36) and hh (12 x 36) into the kernels' padded layout.
void packWeights(const WeightGenerator::InputWeights& ih, const WeightGenerator::HiddenWeights& hh,
                 cellkernel::PackedWeights& packed) noexcept;

class GruCell
{
public:
    GruCell();

    // Reads "linear_out.weight": Wout[r][j] at index 12 r + j.
    void loadOutputLayer(nlohmann::json& document);
    void loadOutputLayer(const ModelData& model) noexcept;

    // Stores the channel count (1 or 2) and the prepared block length; zeroes the state.
    void prepare(int numChannels, int blockLength) noexcept;

    // Zeroes the state, as prepare does.
    void reset() noexcept;

    // Runs numSamples steps in place over channels[0] (and channels[1] for stereo). With one
    // channel it feeds that channel to both inputs and writes back the mean of the two outputs.
    void processBlock(float* const* channels, int numSamples,
                      const cellkernel::PackedWeights& weights) noexcept;
    void processBlockRamped(float* const* channels, int numSamples, WeightRamp& ramp) noexcept;
    // The same with a ramp whose length (numSamples) and step are set already.
    void processGlidePart(float* const* channels, int numSamples, const WeightRamp& ramp) noexcept;

    // One step for a two-channel input; leaves the outputs in output().
    void step(const float* x, const cellkernel::PackedWeights& weights) noexcept;

    const float* state() const noexcept { return h; }
    const float* output() const noexcept { return y; }
    int blockLength() const noexcept { return preparedLength; }

private:
    void loadOutputLayer(const std::vector<float>& values) noexcept; // 24 values
    // The steps at the start of the block that a zero state and zero input make silent.
    int silentSteps(float* const* channels, int numSamples) const noexcept;
    void passSilence(float* const* channels, int count) noexcept;
    static bool allFinite(const cellkernel::PackedWeights& weights) noexcept;
    void run(cellkernel::Args& args, float* const* channels, int numSamples) noexcept;

    alignas(32) float wout[2][cellkernel::stateLength] = {};
    alignas(32) float h[cellkernel::stateLength] = {};
    float y[2] = {};
    int numChannels = 2;
    int preparedLength = 0;
    cellkernel::Kernel kernel;
};
