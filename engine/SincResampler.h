// Streaming resampling between the host rate and the model rate at an exact rational ratio: the
// position of every output sample in the input stream follows from its index alone, carried
// across calls, so the stream is the same however the host cuts it into blocks (a call may
// produce one sample more or less than the last). Each output is the input interpolated by a
// Kaiser-windowed sinc over 32 points (flat within about 0.15 dB up to 0.45 of the input rate,
// where four-point interpolation loses several dB), which puts the output 16 input samples
// behind the input, plus an optional extra delay of a few samples (so that a chain of stages can
// add up to a whole number of samples). History carries across calls.
#pragma once

#include <cstdint>
#include <vector>

class SincResampler
{
public:
    static constexpr int points = 32;
    static constexpr int latencyInInputSamples = points / 2;
    static constexpr double maxExtraDelay = 4.0;

    // Sizes the scratch space for calls of up to maxInputSamples in; the history is kept.
    // Allocates (the first call also builds the shared kernel table).
    void prepare(int maxInputSamples);

    // Output sample j of the stream lies inputStep / outputStep input samples after output j - 1
    // (both positive integers; for the host-to-model direction the host rate and the model rate,
    // reduced). Restarts the stream at output 0 on input 0.
    void setRatio(std::int64_t inputStep, std::int64_t outputStep) noexcept;

    // Forgets the history (silence before the next call) and restarts the stream.
    void reset() noexcept;

    // Delays the output by a further 0 to maxExtraDelay input samples (any fraction).
    void setExtraDelay(double samples) noexcept;

    // Takes numIn more input samples (no more than the prepared size) and writes the next output
    // samples whose interpolation points are all in the input so far, at most maxOut of them.
    // Returns how many it wrote.
    int process(const float* input, int numIn, float* output, int maxOut) noexcept;

    // The most outputs a call with numIn inputs can write: ceil(numIn * outputStep / inputStep).
    int maxOutputsFor(int numIn) const noexcept;

    // When every output is a copy of one input sample (a whole-number ratio down, a whole-number
    // extra delay): the offset d such that output j of a call copies input j * inputStep + d of
    // that call (negative: the history). Otherwise noCopy.
    static constexpr int noCopy = 1 << 30;
    int copiedInputOffset() const noexcept;

private:
    static constexpr int historyLength = points + 8; // the points + the largest extra delay
    std::vector<float> scratch = std::vector<float>(historyLength, 0.0f); // history, then the input
    const float* kernel = nullptr;
    int delayPhases = 0; // the extra delay in kernel phases (1/1024 of a sample)

    // The next output's position, in input samples from the first sample of the coming call:
    // whole + remainder / outputStep. Each output advances it by inputStep / outputStep.
    std::int64_t inputStep = 1, outputStep = 1;
    std::int64_t whole = 0, remainder = 0;
};
