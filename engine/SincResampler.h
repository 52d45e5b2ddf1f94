// Block-exact resampling between the host rate and the model rate. Each call maps exactly numIn
// input samples onto exactly numOut output samples (speed ratio numIn / numOut), so a host block
// and its model-rate block always cover the same stretch of time and nothing drifts or reads past
// the block. Each output is the input interpolated by a Kaiser-windowed sinc over 32 points
// (flat within about 0.15 dB up to 0.45 of the input rate, where four-point interpolation loses
// several dB), which puts the output 16 input samples behind the input, plus an optional extra
// delay of a few samples (so that a chain of stages can add up to a whole number of samples).
// History carries across calls.
#pragma once

#include <vector>

class SincResampler
{
public:
    static constexpr int points = 32;
    static constexpr int latencyInInputSamples = points / 2;
    static constexpr double maxExtraDelay = 4.0;

    // Sizes the scratch space for calls of up to maxInputSamples in and maxOutputSamples out;
    // the history is kept. Allocates (the first call also builds the shared kernel table).
    void prepare(int maxInputSamples, int maxOutputSamples);

    // Forgets the history (silence before the next call).
    void reset() noexcept;

    // Delays the output by a further 0 to maxExtraDelay input samples (any fraction).
    void setExtraDelay(double samples) noexcept;

    // Output j is the input interpolated at position j * numIn / numOut - 16 - extra delay (in
    // input samples, from the first sample of this call). numIn must not exceed the prepared size.
    void process(const float* input, int numIn, float* output, int numOut) noexcept;

private:
    // Where each output sample reads and with which of the kernel's phases, for one
    // (numIn, numOut) pair; rebuilt (cheaply, no allocation) only when a call brings another pair.
    struct Tap
    {
        int first; // index of the first of the 32 input points
        int phase;
    };
    void buildTable(int numIn, int numOut) noexcept;

    static constexpr int historyLength = points + 8; // the points + the largest extra delay
    std::vector<float> scratch = std::vector<float>(historyLength, 0.0f); // history, then the input
    std::vector<Tap> table;
    const float* kernel = nullptr;
    int tableIn = 0, tableOut = 0;
    float extraDelay = 0.0f;
};
