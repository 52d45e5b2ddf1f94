// The body of the cell kernels, written once over a small vector type V and compiled once per
// instruction set (CellKernelPortable.cpp, CellKernelSse2.cpp, CellKernelAvx2.cpp,
// CellKernelNeon.cpp). Include only inside an anonymous namespace, after defining V.
//
// One step, with x the two inputs and h the state (all rows 1 x 48 in the packed layout):
//   g  = x0 ih0 + x1 ih1 + sum_j h_j hh_j      (reset and update columns)
//   gn = x0 ih0 + x1 ih1                       (candidate columns, input part)
//   hn = sum_j h_j hh_j                        (candidate columns, hidden part)
//   r = sigmoid(g_reset), z = sigmoid(g_update), n = tanh(gn + r hn)
//   h' = (1 - z) n + z h = n + z (h - n),   y_r = sum_j h'_j Wout[r][j]

static constexpr int lanes = V::lanes;
static constexpr int perRow = cellkernel::packedColumns / lanes;    // vectors in a weight row
static constexpr int gatedVectors = 2 * cellkernel::hidden / lanes; // reset and update columns
static constexpr int candidateVectors = perRow - gatedVectors;      // candidate columns and zeros
static constexpr int stateVectors = (cellkernel::hidden + lanes - 1) / lanes;

// tanh x by the rational approximation Eigen uses for single precision, x p(x^2) / q(x^2) with
// the argument clamped to +-7.9053111 (beyond it the result is +-1 in single precision). Both
// polynomials run in Estrin's scheme: no exponential and one division keep the chain short.
static inline typename V::reg tanhApprox(typename V::reg x) noexcept
{
    x = V::min(V::max(x, V::set1(-7.90531110763549805f)), V::set1(7.90531110763549805f));
    const auto s = V::mul(x, x);
    const auto s2 = V::mul(s, s);
    const auto s4 = V::mul(s2, s2);
    const auto p01 = V::fmadd(V::set1(6.37261928875436e-04f), s, V::set1(4.89352455891786e-03f));
    const auto p23 = V::fmadd(V::set1(5.12229709037114e-08f), s, V::set1(1.48572235717979e-05f));
    const auto p45 = V::fmadd(V::set1(2.00018790482477e-13f), s, V::set1(-8.60467152213735e-11f));
    const auto p456 = V::fmadd(V::set1(-2.76076847742355e-16f), s2, p45);
    const auto p = V::fmadd(p456, s4, V::fmadd(p23, s2, p01));
    const auto q01 = V::fmadd(V::set1(2.26843463243900e-03f), s, V::set1(4.89352518554385e-03f));
    const auto q23 = V::fmadd(V::set1(1.19825839466702e-06f), s, V::set1(1.18534705686654e-04f));
    const auto q = V::fmadd(q23, s2, q01);
    return V::div(V::mul(x, p), q);
}

// sigmoid x = 1 / (1 + e^-x) = (1 + tanh(x / 2)) / 2.
static inline typename V::reg sigmoid(typename V::reg x) noexcept
{
    const auto half = V::set1(0.5f);
    return V::fmadd(tanhApprox(V::mul(x, half)), half, half);
}

// Audio entering the cell: non-finite values count as 0, and the rest is held to +-1e4 so that
// nothing downstream can overflow.
static inline float cleanInput(float x) noexcept
{
    if (!(x - x == 0.0f)) // NaN or infinite
        return 0.0f;
    return x < -1.0e4f ? -1.0e4f : (x > 1.0e4f ? 1.0e4f : x);
}

// Ramp matrix i: the start for i = 0, the end for i = last, otherwise i * d + A element by element,
// rounded as the stored ramp would be (a separate multiply and add, never fused).
static const cellkernel::PackedWeights* rampMatrix(const cellkernel::Args& a, int i,
                                                   cellkernel::PackedWeights& scratch) noexcept
{
    if (i == 0)
        return a.rampStart;
    if (i == a.numSamples - 1)
        return a.rampEnd;
    const auto position = V::set1(static_cast<float>(i));
    for (int row = 0; row < cellkernel::packedRows; ++row)
        for (int c = 0; c < cellkernel::packedColumns; c += lanes)
            V::store(&scratch.rows[row][c], V::add(V::mul(position, V::load(&a.rampStep->rows[row][c])),
                                                   V::load(&a.rampStart->rows[row][c])));
    return &scratch;
}

template <bool Ramped, bool HalfGates> static void runCell(cellkernel::Args& a) noexcept
{
    using reg = typename V::reg;
    alignas(32) float h[cellkernel::stateLength];
    for (int j = 0; j < cellkernel::stateLength; ++j)
        h[j] = a.state[j];

    // A ramped block works one sample ahead: while the activations of sample i wait on each other,
    // the independent work of forming matrix i + 1 fills the idle execution units.
    cellkernel::PackedWeights scratch[2];
    const cellkernel::PackedWeights* next = Ramped ? rampMatrix(a, 0, scratch[0]) : a.weights;

    float y0 = a.lastOutput[0], y1 = a.lastOutput[1];
    const int n = a.numSamples;
    for (int i = 0; i < n; ++i)
    {
        const cellkernel::PackedWeights* base = next;
        auto weight = [&](int row, int v) noexcept { return V::load(&base->rows[row][v * lanes]); };

        const float x0 = cleanInput(a.channel0[i]);
        const float x1 = a.channel1 != nullptr ? cleanInput(a.channel1[i]) : x0;
        const reg vx0 = V::set1(x0), vx1 = V::set1(x1);

        // gated: input and hidden parts summed (reset, update); inputPart and hiddenPart of the
        // candidate kept apart. The hidden sums run in `chains` independent chains (units j and
        // j + 12 / chains) to shorten the dependency from one step to the next.
        constexpr int chains = lanes >= 8 ? 2 : 1;
        constexpr int unitsPerChain = cellkernel::hidden / chains;
        reg gated[chains][gatedVectors];
        reg hiddenPart[chains][candidateVectors];
        reg inputPart[candidateVectors];
        if constexpr (!HalfGates)
            for (int v = 0; v < gatedVectors; ++v)
            {
                gated[0][v] = V::fmadd(vx1, weight(1, v), V::mul(vx0, weight(0, v)));
                for (int chain = 1; chain < chains; ++chain)
                    gated[chain][v] = V::set1(0.0f);
            }
        for (int v = 0; v < candidateVectors; ++v)
        {
            inputPart[v] =
                V::fmadd(vx1, weight(1, gatedVectors + v), V::mul(vx0, weight(0, gatedVectors + v)));
            for (int chain = 0; chain < chains; ++chain)
                hiddenPart[chain][v] = V::set1(0.0f);
        }
        for (int u = 0; u < unitsPerChain; ++u)
            for (int chain = 0; chain < chains; ++chain)
            {
                const int j = chain * unitsPerChain + u;
                const reg hj = V::set1(h[j]);
                if constexpr (!HalfGates)
                    for (int v = 0; v < gatedVectors; ++v)
                        gated[chain][v] = V::fmadd(hj, weight(2 + j, v), gated[chain][v]);
                for (int v = 0; v < candidateVectors; ++v)
                    hiddenPart[chain][v] =
                        V::fmadd(hj, weight(2 + j, gatedVectors + v), hiddenPart[chain][v]);
            }
        for (int chain = 1; chain < chains; ++chain)
        {
            if constexpr (!HalfGates)
                for (int v = 0; v < gatedVectors; ++v)
                    gated[0][v] = V::add(gated[0][v], gated[chain][v]);
            for (int v = 0; v < candidateVectors; ++v)
                hiddenPart[0][v] = V::add(hiddenPart[0][v], hiddenPart[chain][v]);
        }

        if constexpr (Ramped)
            if (i + 1 < n)
                next = rampMatrix(a, i + 1, scratch[(i + 1) & 1]);

        // r and z for all gated columns at once; V lines them up with the candidate and the state.
        reg gate[gatedVectors];
        for (int v = 0; v < gatedVectors; ++v)
            if constexpr (HalfGates)
                gate[v] = V::set1(0.5f);
            else
                gate[v] = sigmoid(gated[0][v]);
        reg out0 = V::set1(0.0f), out1 = V::set1(0.0f);
        for (int v = 0; v < stateVectors; ++v)
        {
            const reg r = V::resetFor(gate, v);
            const reg z = V::updateFor(gate, v);
            const reg cand = tanhApprox(V::fmadd(r, hiddenPart[0][v], inputPart[v]));
            const reg old = V::load(&h[v * lanes]);
            const reg updated = V::fmadd(z, V::sub(old, cand), cand);
            V::store(&h[v * lanes], updated);
            out0 = V::fmadd(updated, V::load(&a.outputWeights[0][v * lanes]), out0);
            out1 = V::fmadd(updated, V::load(&a.outputWeights[1][v * lanes]), out1);
        }
        y0 = V::sum(out0);
        y1 = V::sum(out1);

        if (a.channel1 != nullptr)
        {
            a.channel0[i] = y0;
            a.channel1[i] = y1;
        }
        else
            a.channel0[i] = 0.5f * (y0 + y1); // mono: the fold-down of the widened pair
    }

    for (int j = 0; j < cellkernel::stateLength; ++j)
        a.state[j] = h[j];
    a.lastOutput[0] = y0;
    a.lastOutput[1] = y1;
}

static void run(cellkernel::Args& a) noexcept
{
    if (a.rampStart != nullptr)
        a.halfGates ? runCell<true, true>(a) : runCell<true, false>(a);
    else
        a.halfGates ? runCell<false, true>(a) : runCell<false, false>(a);
}
