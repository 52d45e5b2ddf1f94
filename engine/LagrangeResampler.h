// Block-exact resampling between the host rate and the model rate. Each call maps exactly numIn
// input samples onto exactly numOut output samples (speed ratio numIn / numOut), so a host block
// and its model-rate block always cover the same stretch of time and nothing drifts or reads past
// the block. Third-order Lagrange interpolation in the middle interval of four points, which puts
// the output a fixed 2 input samples behind the input. History carries across calls.
#pragma once

#include <vector>

class LagrangeResampler
{
public:
    static constexpr int latencyInInputSamples = 2;

    // Sizes the scratch space for calls of up to maxInputSamples in and maxOutputSamples out;
    // the history is kept.
    void prepare(int maxInputSamples, int maxOutputSamples);

    // Forgets the history (silence before the next call).
    void reset() noexcept;

    // Output j is the input interpolated at position j * numIn / numOut - 2 (in input samples,
    // from the first sample of this call). numIn must not exceed the prepared size.
    void process(const float* input, int numIn, float* output, int numOut) noexcept;

private:
    // Where each output sample reads and with which weights, for one (numIn, numOut) pair; rebuilt
    // only when a call brings another pair.
    struct Tap
    {
        int whole;
        float c[4];
    };
    void buildTable(int numIn, int numOut) noexcept;

    static constexpr int historyLength = 3;
    std::vector<float> scratch = std::vector<float>(historyLength, 0.0f); // history, then the input
    std::vector<Tap> table;
    int tableIn = 0, tableOut = 0;
};
