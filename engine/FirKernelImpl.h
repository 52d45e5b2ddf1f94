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
