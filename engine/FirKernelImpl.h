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
// registers; each output is summed in firLoop's order (tap 0 first, from zero), so the outputs
// are the very values a whole-block firLoop gives.
static inline float peakLoop(const float* taps, int numFilters, int numTaps, const float* x,
                             int numSamples) noexcept
{
    constexpr int stretch = 32; // four 8-lane registers, or eight 4-lane
    float peak = 0.0f;
    int first = 0;
    for (; first + stretch <= numSamples; first += stretch)
        for (int f = 0; f < numFilters; ++f)
        {
            // A fixed trip count: the compiler keeps the sums in registers.
            float sums[stretch] = {};
            const float* h = taps + f * numTaps;
            for (int k = 0; k < numTaps; ++k)
            {
                const float* from = x + first - k;
                for (int i = 0; i < stretch; ++i)
                    sums[i] += h[k] * from[i];
            }
            for (int i = 0; i < stretch; ++i)
            {
                const float magnitude = sums[i] < 0.0f ? -sums[i] : sums[i];
                peak = magnitude > peak ? magnitude : peak;
            }
        }
    if (first < numSamples)
    {
        float out[stretch];
        for (int f = 0; f < numFilters; ++f)
        {
            firLoop(taps + f * numTaps, numTaps, x + first, out, numSamples - first);
            for (int i = 0; i < numSamples - first; ++i)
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

// Four registers of consecutive outputs from x onwards, each summed as firLoop sums it (tap 0
// first, fused multiply-adds from zero).
template <typename V, typename Reg>
static inline void sumFour(const float* h, int numTaps, const float* x, Reg& s0, Reg& s1, Reg& s2,
                           Reg& s3) noexcept
{
    for (int k = 0; k < numTaps; ++k)
    {
        const auto tap = V::set1(h[k]);
        const float* from = x - k;
        s0 = V::fmadd(tap, V::loadu(from), s0);
        s1 = V::fmadd(tap, V::loadu(from + V::lanes), s1);
        s2 = V::fmadd(tap, V::loadu(from + 2 * V::lanes), s2);
        s3 = V::fmadd(tap, V::loadu(from + 3 * V::lanes), s3);
    }
}

// The largest |y| of several filters, 4 V::lanes outputs at a time in four registers, each output
// summed as firLoop sums it (tap 0 first, fused multiply-adds from zero), so the peak is the one
// whole-block passes give. Covers whole groups only; `done` tells how many samples it covered.
template <typename V>
static inline float peakInRegisters(const float* taps, int numFilters, int numTaps, const float* x,
                                    int numSamples, int& done) noexcept
{
    constexpr int group = 4 * V::lanes;
    auto largest = V::zero();
    int first = 0;
    for (; first + group <= numSamples; first += group)
        for (int f = 0; f < numFilters; ++f)
        {
            auto s0 = V::zero(), s1 = s0, s2 = s0, s3 = s0;
            sumFour<V>(taps + f * numTaps, numTaps, x + first, s0, s1, s2, s3);
            largest = V::max(largest, V::max(V::max(V::abs(s0), V::abs(s1)), V::max(V::abs(s2), V::abs(s3))));
        }
    done = first;
    return V::largestLane(largest);
}

// The filter's outputs, 4 V::lanes at a time and then V::lanes at a time, each kept in a register
// across all the taps and summed as firLoop sums it (tap 0 first, fused multiply-adds from zero),
// so the outputs are firLoop's to the bit; short blocks no longer pay for a pass over memory per
// tap. Covers whole vectors only; `done` tells how many outputs it wrote.
template <typename V>
static inline void firInRegisters(const float* taps, int numTaps, const float* x, float* out, int numSamples,
                                  int& done) noexcept
{
    constexpr int group = 4 * V::lanes;
    int first = 0;
    for (; first + group <= numSamples; first += group)
    {
        auto s0 = V::zero(), s1 = s0, s2 = s0, s3 = s0;
        sumFour<V>(taps, numTaps, x + first, s0, s1, s2, s3);
        V::storeu(out + first, s0);
        V::storeu(out + first + V::lanes, s1);
        V::storeu(out + first + 2 * V::lanes, s2);
        V::storeu(out + first + 3 * V::lanes, s3);
    }
    for (; first + V::lanes <= numSamples; first += V::lanes)
    {
        auto sum = V::zero();
        for (int k = 0; k < numTaps; ++k)
            sum = V::fmadd(V::set1(taps[k]), V::loadu(x + first - k), sum);
        V::storeu(out + first, sum);
    }
    done = first;
}

// The filter's outputs by firInRegisters, those it leaves (fewer than one vector) by firLoop.
template <typename V>
static inline void firVectors(const float* taps, int numTaps, const float* x, float* out,
                              int numSamples) noexcept
{
    int done = 0;
    firInRegisters<V>(taps, numTaps, x, out, numSamples, done);
    if (done < numSamples)
        firLoop(taps, numTaps, x + done, out + done, numSamples - done);
}

// The largest |y| by peakInRegisters, the samples it leaves by peakLoop.
template <typename V>
static inline float peakVectors(const float* taps, int numFilters, int numTaps, const float* x,
                                int numSamples) noexcept
{
    int done = 0;
    float peak = peakInRegisters<V>(taps, numFilters, numTaps, x, numSamples, done);
    if (done < numSamples)
    {
        const float rest = peakLoop(taps, numFilters, numTaps, x + done, numSamples - done);
        peak = peak < rest ? rest : peak;
    }
    return peak;
}
