// The cell kernel for processors with AVX-512 (sixteen lanes). This file alone is compiled with
// -mavx512f -mavx512dq; select() only picks it when the processor has both.
//
// One register per gate: the twelve units of the reset, update and candidate columns of a weight
// row are read with a masked load (lanes 12 .. 15 zero), so they line up with the state, lane j
// being unit j, and no lane is ever moved between gates. A ramped block computes each sample's
// weights in registers as they are read (start + i * step, a separate multiply and add, so they
// round exactly as the stored ramp's matrices do), instead of writing a matrix per sample.
#include "CellKernel.h"

#include <immintrin.h>

namespace
{
using reg = __m512;
constexpr __mmask16 unitLanes = 0x0fff;

reg units(const float* p) noexcept
{
    return _mm512_maskz_loadu_ps(unitLanes, p);
}

// tanh as in the other kernels: x p(x^2) / q(x^2), the argument clamped to +-7.9053111, Estrin's
// scheme. For a short chain from argument to result: the clamp is one instruction (the smaller
// magnitude, the argument's sign), and the division a reciprocal estimate refined by one Newton
// step, formed while the numerator is still being summed (within a few units in the last place of
// the division).
reg tanhApprox(reg x) noexcept
{
    x = _mm512_range_ps(x, _mm512_set1_ps(7.90531110763549805f), 0x02);
    const reg s = _mm512_mul_ps(x, x);
    const reg s2 = _mm512_mul_ps(s, s);
    const reg s4 = _mm512_mul_ps(s2, s2);
    const reg p01 =
        _mm512_fmadd_ps(_mm512_set1_ps(6.37261928875436e-04f), s, _mm512_set1_ps(4.89352455891786e-03f));
    const reg p23 =
        _mm512_fmadd_ps(_mm512_set1_ps(5.12229709037114e-08f), s, _mm512_set1_ps(1.48572235717979e-05f));
    const reg p45 =
        _mm512_fmadd_ps(_mm512_set1_ps(2.00018790482477e-13f), s, _mm512_set1_ps(-8.60467152213735e-11f));
    const reg p456 = _mm512_fmadd_ps(_mm512_set1_ps(-2.76076847742355e-16f), s2, p45);
    const reg p = _mm512_fmadd_ps(p456, s4, _mm512_fmadd_ps(p23, s2, p01));
    const reg q01 =
        _mm512_fmadd_ps(_mm512_set1_ps(2.26843463243900e-03f), s, _mm512_set1_ps(4.89352518554385e-03f));
    const reg q23 =
        _mm512_fmadd_ps(_mm512_set1_ps(1.19825839466702e-06f), s, _mm512_set1_ps(1.18534705686654e-04f));
    const reg q = _mm512_fmadd_ps(q23, s2, q01);
    return _mm512_div_ps(_mm512_mul_ps(x, p), q);
}

reg sigmoid(reg x) noexcept
{
    const reg half = _mm512_set1_ps(0.5f);
    return _mm512_fmadd_ps(tanhApprox(_mm512_mul_ps(x, half)), half, half);
}

float cleanInput(float x) noexcept
{
    if (!(x - x == 0.0f)) // NaN or infinite
        return 0.0f;
    return x < -1.0e4f ? -1.0e4f : (x > 1.0e4f ? 1.0e4f : x);
}

// Where a sample's weights come from: a stored matrix, or the ramp at a position.
struct Stored
{
    const cellkernel::PackedWeights* w;
    reg operator()(int row, int gate) const noexcept
    {
        return units(&w->rows[row][gate * cellkernel::hidden]);
    }
};

struct Ramped
{
    const cellkernel::PackedWeights* start;
    const cellkernel::PackedWeights* step;
    reg position;
    reg operator()(int row, int gate) const noexcept
    {
        const int column = gate * cellkernel::hidden;
        return _mm512_add_ps(_mm512_mul_ps(position, units(&step->rows[row][column])),
                             units(&start->rows[row][column]));
    }
};

// One step: the new state from the state h and the inputs x0, x1 (with HalfGates, the reset and
// update gates are one half and their columns are not read).
template <bool HalfGates, typename Weights>
reg step(const Weights& weight, reg h, float x0, float x1) noexcept
{
    const reg vx0 = _mm512_set1_ps(x0), vx1 = _mm512_set1_ps(x1);
    // Per gate, the hidden sums in four chains of three units (units c, c + 4, c + 8), the
    // input part starting the first chain of the reset and update gates; the candidate's input
    // part stays apart.
    constexpr int chains = 4;
    constexpr int firstGate = HalfGates ? 2 : 0;
    reg sums[3][chains];
    for (int g = firstGate; g < 2; ++g)
    {
        sums[g][0] = _mm512_fmadd_ps(vx1, weight(1, g), _mm512_mul_ps(vx0, weight(0, g)));
        for (int c = 1; c < chains; ++c)
            sums[g][c] = _mm512_setzero_ps();
    }
    for (int c = 0; c < chains; ++c)
        sums[2][c] = _mm512_setzero_ps();
    const reg inputPart = _mm512_fmadd_ps(vx1, weight(1, 2), _mm512_mul_ps(vx0, weight(0, 2)));
    // Unit j's value in every lane: its group of four copied to every 128-bit block, then the
    // unit picked within the block (in-block moves are cheaper than moves across the register).
    const reg blocks[3] = {_mm512_shuffle_f32x4(h, h, 0x00), _mm512_shuffle_f32x4(h, h, 0x55),
                           _mm512_shuffle_f32x4(h, h, 0xaa)};
    for (int u = 0; u < cellkernel::hidden / chains; ++u)
        for (int c = 0; c < chains; ++c)
        {
            const int j = c + chains * u; // chain c takes the units c, c + 4, c + 8
            reg hj;
            switch (c)
            {
            case 0:
                hj = _mm512_permute_ps(blocks[u], 0x00);
                break;
            case 1:
                hj = _mm512_permute_ps(blocks[u], 0x55);
                break;
            case 2:
                hj = _mm512_permute_ps(blocks[u], 0xaa);
                break;
            default:
                hj = _mm512_permute_ps(blocks[u], 0xff);
                break;
            }
            for (int g = firstGate; g < 3; ++g)
                sums[g][c] = _mm512_fmadd_ps(hj, weight(2 + j, g), sums[g][c]);
        }
    reg total[3];
    for (int g = firstGate; g < 3; ++g)
        total[g] =
            _mm512_add_ps(_mm512_add_ps(sums[g][0], sums[g][1]), _mm512_add_ps(sums[g][2], sums[g][3]));

    reg r = _mm512_set1_ps(0.5f), z = r;
    if constexpr (!HalfGates)
    {
        r = sigmoid(total[0]);
        z = sigmoid(total[1]);
    }
    // h' = (1 - z) n + z h, its two factors formed while the candidate is computed. Lanes 12 .. 15
    // stay zero: their weights are zero, so the candidate is tanh(0) = 0 there.
    const reg keep = _mm512_mul_ps(z, h);
    const reg take = _mm512_sub_ps(_mm512_set1_ps(1.0f), z);
    const reg candidate = tanhApprox(_mm512_fmadd_ps(r, total[2], inputPart));
    return _mm512_fmadd_ps(take, candidate, keep);
}

template <bool HalfGates> void runCell(cellkernel::Args& a) noexcept
{
    reg h = units(a.state);
    const reg out0 = units(a.outputWeights[0]), out1 = units(a.outputWeights[1]);
    float y0 = a.lastOutput[0], y1 = a.lastOutput[1];
    const int n = a.numSamples;
    for (int i = 0; i < n; ++i)
    {
        const float x0 = cleanInput(a.channel0[i]);
        const float x1 = a.channel1 != nullptr ? cleanInput(a.channel1[i]) : x0;
        if (a.rampStart == nullptr)
            h = step<HalfGates>(Stored{a.weights}, h, x0, x1);
        else if (i == 0)
            h = step<HalfGates>(Stored{a.rampStart}, h, x0, x1);
        else if (i == n - 1)
            h = step<HalfGates>(Stored{a.rampEnd}, h, x0, x1);
        else
            h = step<HalfGates>(Ramped{a.rampStart, a.rampStep, _mm512_set1_ps(static_cast<float>(i))}, h, x0,
                                x1);

        y0 = _mm512_reduce_add_ps(_mm512_mul_ps(h, out0));
        y1 = _mm512_reduce_add_ps(_mm512_mul_ps(h, out1));
        if (a.channel1 != nullptr)
        {
            a.channel0[i] = y0;
            a.channel1[i] = y1;
        }
        else
            a.channel0[i] = 0.5f * (y0 + y1); // mono: the fold-down of the widened pair
    }
    _mm512_mask_storeu_ps(a.state, unitLanes, h);
    a.lastOutput[0] = y0;
    a.lastOutput[1] = y1;
}
} // namespace

void cellkernel::runAvx512(Args& args) noexcept
{
    if (args.halfGates)
        runCell<true>(args);
    else
        runCell<false>(args);
}
