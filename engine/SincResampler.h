// Streaming resampling between the host rate and the model rate at an exact rational ratio: the
// position of every output sample in the input stream follows from its index alone, carried
// across calls, so the stream is the same however the host cuts it into blocks (a call may
// produce one sample more or less than the last).
//
// Each output is the input filtered by a Kaiser-windowed sinc (`ResamplerDesign`: its length in
// input samples, its cutoff and its window) evaluated at the output's exact position: the table
// holds one row of weights per distinct fraction of a sample the outputs fall on (the output
// rate's step in the reduced ratio: 320 from 44.1 to 96 kHz, 147 back, 2 and 1 at 2:1), so no
// position is rounded. Only ratios with more than maxExactPhases distinct fractions (rates that
// are no common host rate) round the fraction to 1/maxExactPhases of a sample.
//
// The same object interpolates (host to model rate: the cutoff sits at the host's Nyquist
// frequency or above, the first images are left to the anti-alias stage) and decimates (model to
// host rate: the cutoff at the host's Nyquist frequency, so the long low-pass that keeps folded
// products out of the band is computed only at the kept outputs). The output lies points / 2
// input samples behind the input, plus an optional extra delay (so that a chain of stages adds up
// to a whole number of host samples). History carries across calls; process never allocates.
#pragma once

#include "FirKernel.h"

#include <cstdint>
#include <vector>

struct ResamplerDesign
{
    int points = 2;      // taps per output, even: the kernel spans points input samples
    double cutoff = 0.5; // -6 dB frequency, as a fraction of the input rate
    double beta = 10.0;  // Kaiser window (10.06: about -100 dB)

    // The kernel at distance t (input samples) from the output: the windowed sinc, zero beyond
    // points / 2.
    double at(double t) const;
};

// The weights of a design for one ratio and extra delay. Built at prepare (allocates); shared by
// the resamplers of all channels.
class PolyphaseTable
{
public:
    static constexpr int maxExactPhases = 4096;

    // Output j of the stream lies j * inputStep / outputStep input samples after output 0, less
    // points / 2 + extraDelay.
    void build(const ResamplerDesign& design, std::int64_t inputStep, std::int64_t outputStep,
               double extraDelay);

    // The filter's gain at a frequency given in cycles per input sample: the continuous kernel's
    // response (its rows interleaved), 1 at 0 Hz.
    double gainAt(double cyclesPerInputSample) const;

    int points = 2;
    int stride = 8; // floats per row: points rounded up to a multiple of 8, zeros first
    int rows = 1;
    bool exact = true; // one row per distinct fraction; else rows = maxExactPhases, rounded down
    double extraDelay = 0.0;
    std::int64_t inputStep = 1, outputStep = 1;
    std::vector<float> weights;    // rows * stride
    std::vector<int> shifts;       // per row: whole samples the extra delay moves it back (<= 0)
    std::vector<int> copies;       // per row: the one tap of a unit impulse, or -1
    std::vector<double> fractions; // per row: the output's position after its base sample
    // For exact tables, the outputs' pattern, which repeats every outputStep outputs (inputStep
    // input samples on): output k of a period has row cycleRows[k] and lies cycleOffsets[k] whole
    // input samples after the period's start.
    std::vector<int> cycleRows, cycleOffsets;
};

class SincResampler
{
public:
    // Uses the table (which must outlive the resampler's use) and sizes the scratch space for
    // calls of up to maxInputSamples in. Allocates. Clears the history and restarts the stream.
    void prepare(const PolyphaseTable& table, int maxInputSamples);

    // Forgets the history (silence before the next call) and restarts the stream at output 0 on
    // the next input sample.
    void reset() noexcept;

    // Takes numIn more input samples (no more than the prepared size) and writes the next output
    // samples whose points are all in the input so far, at most maxOut of them. Returns how many
    // it wrote.
    int process(const float* input, int numIn, float* output, int maxOut) noexcept;

    // The most outputs a call with numIn inputs can write: ceil(numIn * outputStep / inputStep).
    int maxOutputsFor(int numIn) const noexcept;

    // The delay from input to output, in input samples.
    double latencyInInputSamples() const noexcept;

    // When every output is a copy of one input sample (a whole-number ratio down whose only row
    // is a unit impulse): the offset d such that output j of a call copies input
    // j * inputStep + d of that call (negative: the history). Otherwise noCopy.
    static constexpr int noCopy = 1 << 30;
    int copiedInputOffset() const noexcept;

private:
    // The outputs at starts / rowsOf: +0 where the history and input are all +0.
    void runKernel(const float* x, bool silent, float* output, int count) noexcept;
    const PolyphaseTable* table = nullptr;
    firkernel::Polyphase kernel = firkernel::selectPolyphase();
    // 2:1 up with a copying first row: the second row as a filter across outputs (its weights
    // reversed), and room for its outputs.
    firkernel::Kernel filter = firkernel::select();
    bool twoToOneUp = false;
    std::vector<float> halfTaps, halfOutputs;
    int historyLength = 0;
    std::vector<float> scratch;      // history, then the input
    std::vector<int> starts, rowsOf; // per output of a call: first point (from x[0]) and row

    // The next output's position, in input samples from the first sample of the coming call:
    // whole + remainder / outputStep, each output advancing it by inputStep / outputStep. With an
    // exact table, whole is where the current period starts and remainder the output's index in
    // it (so no output's place depends on the one before's).
    std::int64_t whole = 0, remainder = 0;
};
