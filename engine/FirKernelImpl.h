// Body of the FIR kernels: the sum runs across output samples (the inner loop), so the compiler
// vectorises it for whichever instruction set the including file is built for.
static inline void firLoop(const float* taps, int numTaps, const float* x, float* out,
                           int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        out[i] = 0.0f;
    for (int k = 0; k < numTaps; ++k)
    {
        const float h = taps[k];
        const float* from = x - k;
        for (int i = 0; i < numSamples; ++i)
            out[i] += h * from[i];
    }
}

// The largest |y| of several filters over the same samples, in stretches short enough to stay in
// the first-level cache; each stretch's outputs come from firLoop, so they are the very values a
// whole-block firLoop gives.
static inline float peakLoop(const float* taps, int numFilters, int numTaps, const float* x,
                             int numSamples) noexcept
{
    constexpr int stretch = 64;
    float out[stretch];
    float peak = 0.0f;
    for (int first = 0; first < numSamples; first += stretch)
    {
        const int count = numSamples - first < stretch ? numSamples - first : stretch;
        for (int f = 0; f < numFilters; ++f)
        {
            firLoop(taps + f * numTaps, numTaps, x + first, out, count);
            for (int i = 0; i < count; ++i)
            {
                const float magnitude = out[i] < 0.0f ? -out[i] : out[i];
                peak = magnitude > peak ? magnitude : peak;
            }
        }
    }
    return peak;
}

// A resampler's outputs (see firkernel::Polyphase), each row's dot product by `dot`.
template <typename Dot>
static inline void polyphaseLoop(const float* x, const int* starts, const int* rows, const float* weights,
                                 const int* copies, int stride, float* out, int count, Dot dot) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float* p = x + starts[i];
        const int copy = copies[rows[i]];
        out[i] = copy >= 0 ? p[copy] : dot(weights + rows[i] * stride, p, stride);
    }
}
