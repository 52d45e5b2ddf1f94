// What a stereo image display shows of a stream of (left, right) pairs: the correlation of the
// channels (-1 anti-phase, 0 unrelated, +1 mono), averaged over about 150 ms, with a hold of its
// lowest value that stays for 1.5 s and then rises 0.5 per second (the warning users look for);
// and the goniometer's point for a pair, mid up and side across. GUI-free, no allocation; the
// editor feeds it on its timer, the renderer could as well.
#pragma once

namespace analysis
{
class CorrelationMeter
{
public:
    static constexpr double averageSeconds = 0.15, holdSeconds = 1.5, holdRisePerSecond = 0.5;
    // Below this mean square (-90 dBFS) the pairs count as silence: the reading drifts to +1
    // rather than reading noise of nothing.
    static constexpr double silence = 1e-9;

    explicit CorrelationMeter(double sampleRate = 48000.0) { prepare(sampleRate); }
    void prepare(double sampleRate) noexcept;
    void reset() noexcept;

    void add(const float* left, const float* right, int count) noexcept;

    double correlation() const noexcept { return current; }
    double lowestHeld() const noexcept { return held; }

private:
    double rate = 48000.0, smoothing = 0.0;
    double lr = 0.0, ll = 0.0, rr = 0.0;
    double current = 1.0, held = 1.0;
    double sinceLowest = 0.0; // seconds
};

// The goniometer's point for a pair, in [-1, 1] each way at full scale: y the mid (L + R) / 2
// (up), x the side with the left channel to the left, (R - L) / 2; a mono source lies on the
// vertical, a hard-panned one on a diagonal (left: up and left), anti-phase on the horizontal.
struct ScopePoint
{
    float x, y;
};
inline ScopePoint scopePoint(float left, float right) noexcept
{
    return {0.5f * (right - left), 0.5f * (left + right)};
}
} // namespace analysis
