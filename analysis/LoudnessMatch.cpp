#include "LoudnessMatch.h"

#include <algorithm>
#include <cmath>

namespace analysis
{
namespace
{
// -70 LUFS as a mean square: -0.691 + 10 log10(z) = -70.
const double absoluteGate = std::pow(10.0, (-70.0 + 0.691) / 10.0);
// The gain's limits, linear.
const double lowestGain = std::pow(10.0, LoudnessMatch::maxCutDb / 20.0);
const double highestGain = std::pow(10.0, LoudnessMatch::maxBoostDb / 20.0);
constexpr int stepsPerBlock = LoudnessMatch::blockSteps;
} // namespace

void LoudnessMatch::prepare(double sampleRate)
{
    kFilters = kWeighting(sampleRate);
    stepLength = std::max(1, static_cast<int>(std::lround(sampleRate * 0.1)));
    earlyLength = std::max(1, stepLength / earlyJudgements);
    reset();
}

void LoudnessMatch::reset() noexcept
{
    forgetMeasurements();
    gain = target = 1.0;
    gainStep = 0.0;
}

void LoudnessMatch::forgetMeasurements() noexcept
{
    for (auto* side : {&source, &processed})
    {
        side->filters.fill(kFilters);
        side->steps.fill(0.0);
        side->inStep = 0.0;
    }
    inStep = stepIndex = stepsSinceChange = stepsMeasured = 0;
    measuring = false;
}

namespace
{
// The K-weighted energy of `count` samples of C channels, each times `gain`. The channels' two
// sections run side by side on local copies of their state, so the recurrences of the channels
// overlap instead of waiting on each other.
template <int C>
double measureChannels(std::array<std::array<Biquad, 2>, LoudnessMatch::maxChannels>& filters,
                       const float* const* channels, int start, int count, double gain) noexcept
{
    struct State
    {
        double px1, px2, py1, py2, rx1, rx2, ry1, ry2, sum;
    };
    std::array<State, C> st;
    for (int c = 0; c < C; ++c)
    {
        const auto& [pre, rlb] = filters[static_cast<size_t>(c)];
        st[static_cast<size_t>(c)] = {pre.x1, pre.x2, pre.y1, pre.y2, rlb.x1, rlb.x2, rlb.y1, rlb.y2, 0.0};
    }
    const auto& pre = filters[0][0];
    const auto& rlb = filters[0][1];
    for (int i = start; i < start + count; ++i)
        for (int c = 0; c < C; ++c)
        {
            auto& s = st[static_cast<size_t>(c)];
            const double x = gain * static_cast<double>(channels[c][i]);
            const double p = pre.b0 * x + pre.b1 * s.px1 + pre.b2 * s.px2 - pre.a1 * s.py1 - pre.a2 * s.py2;
            s.px2 = s.px1;
            s.px1 = x;
            s.py2 = s.py1;
            s.py1 = p;
            const double y = rlb.b0 * p + rlb.b1 * s.rx1 + rlb.b2 * s.rx2 - rlb.a1 * s.ry1 - rlb.a2 * s.ry2;
            s.rx2 = s.rx1;
            s.rx1 = p;
            s.ry2 = s.ry1;
            s.ry1 = y;
            s.sum += y * y;
        }
    double sum = 0.0;
    for (int c = 0; c < C; ++c)
    {
        auto& [pre2, rlb2] = filters[static_cast<size_t>(c)];
        const auto& s = st[static_cast<size_t>(c)];
        sum += s.sum;
        pre2.x1 = s.px1, pre2.x2 = s.px2, pre2.y1 = s.py1, pre2.y2 = s.py2;
        rlb2.x1 = s.rx1, rlb2.x2 = s.rx2, rlb2.y1 = s.ry1, rlb2.y2 = s.ry2;
    }
    return sum;
}
} // namespace

double LoudnessMatch::Side::measure(const float* const* channels, int numChannels, int start, int count,
                                    double gain) noexcept
{
    // Every channel's filters have the same coefficients (those of prepare).
    double energy = 0.0;
    if (numChannels == 2)
        energy = measureChannels<2>(filters, channels, start, count, gain);
    else if (numChannels == 1)
        energy = measureChannels<1>(filters, channels, start, count, gain);
    if (std::isfinite(energy))
        return energy;
    // A sample that is no number or infinite (or finite ones too large for the arithmetic) would
    // stay in the filters' state for good, and the judgement would never move again: the filters
    // start again from silence and the stretch counts as nothing. One check a stretch, none a
    // sample.
    clearFilters();
    return 0.0;
}

void LoudnessMatch::Side::clearFilters() noexcept
{
    for (auto& channel : filters)
        for (auto& section : channel)
            section.x1 = section.x2 = section.y1 = section.y2 = 0.0;
}

void LoudnessMatch::restartFilters() noexcept
{
    for (auto* side : {&source, &processed})
    {
        side->clearFilters();
        if (!std::isfinite(side->inStep))
            side->inStep = 0.0;
        for (auto& step : side->steps)
            if (!std::isfinite(step))
                step = 0.0;
    }
}

void LoudnessMatch::process(const float* const* sourceSamples, int sourceChannels, double sourceGain,
                            float* const* processedSamples, int processedChannels, int count, bool on) noexcept
{
    sourceChannels = std::clamp(sourceChannels, 0, maxChannels);
    processedChannels = std::clamp(processedChannels, 0, maxChannels);
    if (!on && gain == 1.0 && gainStep == 0.0)
    {
        if (measuring)
            forgetMeasurements();
        return; // off and settled: nothing to measure or change
    }
    measuring = measuring || on;
    for (int done = 0; done < count;)
    {
        int length = std::min(count - done, stepLength - inStep);
        // In the first seconds, a judgement every earlyLength samples.
        const bool judgingOften = on && quick();
        if (judgingOften)
            length = std::min(length, earlyLength - inStep % earlyLength);
        if (measuring)
        {
            source.inStep += source.measure(sourceSamples, sourceChannels, done, length, sourceGain);
            processed.inStep += processed.measure(processedSamples, processedChannels, done, length, 1.0);
        }
        applyGain(processedSamples, processedChannels, done, length);
        done += length;
        inStep += length;
        if (inStep == stepLength)
            finishStep(on);
        else if (judgingOften && inStep % earlyLength == 0)
            judgeNow();
    }
}

void LoudnessMatch::applyGain(float* const* channels, int numChannels, int start, int count) noexcept
{
    if (gainStep == 0.0)
    {
        if (gain != 1.0)
            for (int c = 0; c < numChannels; ++c)
                for (float *sample = channels[c] + start, *end = sample + count; sample != end; ++sample)
                    *sample = static_cast<float>(*sample * gain);
        return;
    }
    for (int i = start; i < start + count; ++i)
    {
        if (gainStep != 0.0)
        {
            gain += gainStep;
            if ((gainStep > 0.0 && gain >= target) || (gainStep < 0.0 && gain <= target))
            {
                gain = target;
                gainStep = 0.0;
            }
        }
        for (int c = 0; c < numChannels; ++c)
            channels[c][i] = static_cast<float>(channels[c][i] * gain);
    }
}

void LoudnessMatch::finishStep(bool on) noexcept
{
    inStep = 0;
    for (auto* side : {&source, &processed})
    {
        side->steps[static_cast<size_t>(stepIndex)] = side->inStep;
        side->inStep = 0.0;
    }
    stepIndex = (stepIndex + 1) % windowSteps;
    stepsSinceChange = std::min(stepsSinceChange + 1, windowSteps);
    stepsMeasured = std::min(stepsMeasured + 1, windowSteps);
    if (!on)
    {
        glideTo(1.0);
        return;
    }
    if (quick())
    {
        judgeNow();
        return;
    }
    // The arrangement changed: as after a turned knob, judge by the last second from here on.
    if (arrangementChanged())
        stepsSinceChange = followSteps;
    // Fewer steps than the shortest judgement since a change: the latest `followSteps` still
    // hold some from before it, which moves the gain over that second instead of at once.
    const int span = std::max(stepsSinceChange, followSteps);
    const double blockGate = absoluteGate * stepsPerBlock * stepLength;
    const double sourceLoudness = source.gatedMean(span, stepIndex, 1.0, blockGate);
    if (!(sourceLoudness > 0.0))
    {
        glideTo(target); // nothing above the gates (silence, a fade's end): hold
        return;
    }
    // The gain that gives the processed blocks, as gated at that gain, the source's loudness. The
    // gain moves the processed blocks across the absolute gate, so it is found again from the
    // blocks it lets in; a few rounds settle it.
    double wanted = target;
    for (int round = 0; round < 4; ++round)
    {
        const double processedLoudness = processed.gatedMean(span, stepIndex, wanted * wanted, blockGate);
        if (!(processedLoudness > 0.0) || !std::isfinite(processedLoudness))
            break; // nothing to judge by: hold
        const double next = std::clamp(std::sqrt(sourceLoudness / processedLoudness), lowestGain, highestGain);
        const bool settled = std::abs(next - wanted) <= 1e-6 * wanted;
        wanted = next;
        if (settled)
            break;
    }
    glideTo(wanted);
}

bool LoudnessMatch::arrangementChanged() const noexcept
{
    // Whole seconds since the last change, newest first: how much the processing changed the
    // energy (dB) and how loud the source was (dB), back to a second with nothing above the gate.
    constexpr int most = windowSteps / followSteps;
    std::array<double, most> ratios{}, levels{};
    int seconds = 0;
    for (; seconds < std::min(most, stepsSinceChange / followSteps); ++seconds)
    {
        double sourceEnergy = 0.0, processedEnergy = 0.0;
        for (int i = 0; i < followSteps; ++i)
        {
            const auto slot =
                static_cast<size_t>((stepIndex - 1 - seconds * followSteps - i + 2 * windowSteps) % windowSteps);
            sourceEnergy += source.steps[slot];
            processedEnergy += processed.steps[slot];
        }
        if (!(sourceEnergy > absoluteGate * followSteps * stepLength) || !(processedEnergy > 0.0) ||
            !std::isfinite(processedEnergy))
            break;
        ratios[static_cast<size_t>(seconds)] = 10.0 * std::log10(processedEnergy / sourceEnergy);
        levels[static_cast<size_t>(seconds)] = 10.0 * std::log10(sourceEnergy);
    }
    if (seconds < minimumSecondsBeforeChange)
        return false;
    double lowest = ratios[1], highest = ratios[1], meanRatio = 0.0, meanLevel = 0.0;
    for (int k = 1; k < seconds; ++k)
    {
        lowest = std::min(lowest, ratios[static_cast<size_t>(k)]);
        highest = std::max(highest, ratios[static_cast<size_t>(k)]);
        meanRatio += ratios[static_cast<size_t>(k)] / (seconds - 1);
        meanLevel += levels[static_cast<size_t>(k)] / (seconds - 1);
    }
    // The newest second stands apart from seconds that agreed with each other, and is no quieter
    // than they were (a break, which a meter weighs little or gates, does not restart it).
    return std::abs(ratios[0] - meanRatio) > std::max(changeDb, changeSpread * (highest - lowest)) &&
           levels[0] >= meanLevel;
}

void LoudnessMatch::judgeNow() noexcept
{
    // Until the first block is whole, everything since the start (the finished steps, the others
    // still zero, and the current one's part); after it, the latest block: the last three steps
    // and the current one's part, or the last four at a step's end.
    const int back = early() ? stepsMeasured : (inStep == 0 ? blockSteps : blockSteps - 1);
    double sourceEnergy = source.inStep, processedEnergy = processed.inStep;
    for (int i = 0; i < back; ++i)
    {
        const auto slot = static_cast<size_t>((stepIndex - 1 - i + windowSteps) % windowSteps);
        sourceEnergy += source.steps[slot];
        processedEnergy += processed.steps[slot];
    }
    const double samples = static_cast<double>(back) * stepLength + inStep;
    if (!(sourceEnergy > absoluteGate * samples) || !(processedEnergy > 0.0) || !std::isfinite(processedEnergy))
    {
        glideTo(target, 2 * earlyLength); // nothing above the gate: hold
        return;
    }
    // Over two judgements' time: the next one, 10 ms on, finds it half way and aims afresh.
    glideTo(std::clamp(std::sqrt(sourceEnergy / processedEnergy), lowestGain, highestGain), 2 * earlyLength);
}

double LoudnessMatch::Side::gatedMean(int count, int next, double gain, double absolute) const noexcept
{
    // The 400 ms blocks (four steps, a step apart) of the latest `count` steps, as BS.1770's
    // integrated loudness gates them: those under -70 LUFS left out, then those more than
    // 10 LU under the mean of the rest. The result is the gated blocks' mean energy at gain 1.
    std::array<double, windowSteps> blocks{};
    int numBlocks = 0;
    double sum = 0.0, kept = 0.0;
    int numKept = 0;
    for (int last = 1; last + stepsPerBlock - 1 <= count; ++last)
    {
        double energy = 0.0;
        for (int i = last; i < last + stepsPerBlock; ++i)
            energy += steps[static_cast<size_t>((next - i + windowSteps) % windowSteps)];
        blocks[static_cast<size_t>(numBlocks++)] = energy;
    }
    for (int b = 0; b < numBlocks; ++b)
        if (gain * blocks[static_cast<size_t>(b)] > absolute)
        {
            sum += blocks[static_cast<size_t>(b)];
            ++numKept;
        }
    if (numKept == 0)
        return 0.0;
    const double relative = 0.1 * sum / numKept;
    numKept = 0;
    for (int b = 0; b < numBlocks; ++b)
    {
        const double energy = blocks[static_cast<size_t>(b)];
        if (gain * energy > absolute && energy > relative)
        {
            kept += energy;
            ++numKept;
        }
    }
    return numKept > 0 ? kept / numKept : 0.0;
}

void LoudnessMatch::processingChanged() noexcept
{
    stepsSinceChange = 0;
}

void LoudnessMatch::glideTo(double wanted, int length) noexcept
{
    target = wanted;
    // What is left of a glide that rounding kept from ending (under -180 dB) ends here.
    if (std::abs(target - gain) < 1e-9)
    {
        gain = target;
        gainStep = 0.0;
    }
    else
        gainStep = (target - gain) / (length > 0 ? length : stepLength);
}

double LoudnessMatch::gainDb() const noexcept
{
    return 20.0 * std::log10(gain);
}
} // namespace analysis
