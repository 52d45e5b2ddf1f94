/*
 * Running averages of left times right and of each channel's square carry over between add calls,
 * and each non-empty call ends by deriving one correlation from them and moving the held low.
 */
#include "Correlation.h"

#include <algorithm>
#include <cmath>

namespace analysis
{
void CorrelationMeter::prepare(double sampleRate) noexcept
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    smoothing = std::exp(-1.0 / (averageSeconds * rate));
    reset();
}

void CorrelationMeter::reset() noexcept
{
    lr = ll = rr = 0.0;
    current = held = 1.0;
    sinceLowest = 0.0;
}

void CorrelationMeter::add(const float* left, const float* right, int count) noexcept
{
    if (count <= 0)
        return;
    const double a = smoothing, b = 1.0 - smoothing;
    for (int i = 0; i < count; ++i)
    {
        // One NaN or infinity would otherwise stay in the recursive averages until the next reset.
        const double l = std::isfinite(left[i]) ? left[i] : 0.0, r = std::isfinite(right[i]) ? right[i] : 0.0;
        lr = a * lr + b * l * r;
        ll = a * ll + b * l * l;
        rr = a * rr + b * r * r;
    }
    const double power = std::sqrt(ll * rr);
    if (ll + rr < 2.0 * silence)
        current = std::min(1.0, current + count / rate); // silence: back toward "no warning"
    else
        current = power > 0.0 ? std::clamp(lr / power, -1.0, 1.0) : 0.0; // one channel silent: unrelated

    const double seconds = count / rate;
    if (current <= held)
    {
        held = current;
        sinceLowest = 0.0;
        return;
    }
    sinceLowest += seconds;
    // Only the part of this call past the hold raises it: 0.1 s that brings sinceLowest to 1.55
    // lifts held by 0.5 * 0.05 = 0.025.
    if (sinceLowest > holdSeconds)
        held = std::min(current, held + holdRisePerSecond * std::min(seconds, sinceLowest - holdSeconds));
}
} // namespace analysis
