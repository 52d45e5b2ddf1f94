// Keeps a processed signal as loud as the signal it was made from, as a loudness meter reads
// both: BS.1770's K-weighted energies (all channels summed) of the last five seconds in 100 ms
// steps, taken as 400 ms blocks and gated as its integrated loudness gates them (blocks under
// -70 LUFS left out, then those more than 10 LU under the mean of the rest). The processed blocks
// are gated as they will be heard, at the gain that matches them, so a part the processing leaves
// quieter than the rest drops out of its reading as it does out of a meter's (widening a stereo
// bass line and not the break between its sections; a quiet piece turned down past the absolute
// gate). The gain moves linearly to each new value over the next 100 ms, so it never steps, and
// five seconds of memory keep it steady on music whose arrangement holds. When the processing
// itself changes (a setting), what came before it no longer tells anything: the judgement starts
// again from the last second and grows back to five, so a turned knob is matched within about a
// second. When it starts measuring, before the first 400 ms block is whole, it judges every
// 10 ms by all it has heard so far (the energies since the start, the source above the absolute
// gate) and glides there over 20 ms, so a piece's first moments are matched too; then, until four
// seconds have been measured, it judges every 10 ms by the latest 400 ms alone (what a meter's
// momentary reading covers) and glides there over 20 ms: the memory that keeps it steady later
// would hold an intro against the arrangement that follows it, and a piece's first seconds are
// read as a whole. When the arrangement changes later on (the last second's ratio of processed
// to source departs from that of steady seconds before it, and the music has not got quieter),
// it judges by the last second and grows its memory back, as after a turned knob. While no block of the source passes the gates (silence, the end of a fade) the gain
// holds. Off and back at gain 1 it measures nothing and costs nothing; switched on, it starts
// measuring afresh. A stretch holding a sample that is not a finite number counts as silence.
// Real-time safe: no allocation or lock after prepare; up to two channels.
#pragma once

#include "Loudness.h"

#include <array>

namespace analysis
{
class LoudnessMatch
{
public:
    static constexpr int maxChannels = 2;
    static constexpr int windowSteps = 50; // 5 s of 100 ms steps
    static constexpr int followSteps = 10; // 1 s: the shortest judgement, after a change
    static constexpr double maxBoostDb = 12.0, maxCutDb = -24.0;
    static constexpr int earlyJudgements = 10; // per step, in the first seconds
    static constexpr int blockSteps = 4;       // a 400 ms block of BS.1770
    static constexpr int quickSteps = 40;      // 4 s of judging by the latest block, every 10 ms
    // A change of arrangement: the newest second's energy ratio (processed over source) departs
    // from the mean of the seconds before it (at least minimumSecondsBeforeChange - 1 of them,
    // since the last change) by more than changeDb (1.5 dB of gain) and by more than changeSpread
    // times their own spread, and the newest second is no quieter than their mean.
    static constexpr int minimumSecondsBeforeChange = 3;
    static constexpr double changeDb = 3.0, changeSpread = 2.0;

    // Sets the rate and forgets everything (gain 1).
    void prepare(double sampleRate);
    void reset() noexcept;
    // The K-weighting filters forget the audio before (a transport stop or jump), and whatever
    // is not a finite number is dropped; what was measured and the gain stay.
    void restartFilters() noexcept;

    // One block: `source` is what the processing started from (times `sourceGain`, a gain it
    // would have had), `processed` what it made of it, at the same samples' time, `count` samples
    // each. While `on`, both are measured and `processed` is brought to the source's loudness;
    // off, the gain glides back to 1, and at 1 the samples are left exactly as they are.
    void process(const float* const* source, int sourceChannels, double sourceGain, float* const* processed,
                 int processedChannels, int count, bool on) noexcept;

    // The processing changed from here on (a setting): judge by the steps after it as soon as
    // there are `followSteps` of them.
    void processingChanged() noexcept;

    // The gain that applies now, in dB (0 while off and settled).
    double gainDb() const noexcept;

private:
    struct Side
    {
        std::array<std::array<Biquad, 2>, maxChannels> filters{};
        std::array<double, windowSteps> steps{}; // energy of each finished 100 ms step
        double inStep = 0.0;                      // the current step's energy so far

        // The gated mean energy of the 400 ms blocks within the latest `count` finished steps,
        // gated as they would be at `gain` (energy), `absolute` the absolute gate as a block's
        // energy; `next` is the slot the next step takes. 0 when no block passes the gates.
        double gatedMean(int count, int next, double gain, double absolute) const noexcept;

        // The K-weighted energy of samples [start, start + count), all channels, each sample
        // times `gain`.
        double measure(const float* const* channels, int numChannels, int start, int count, double gain) noexcept;
        void clearFilters() noexcept;
    };

    void finishStep(bool on) noexcept;
    // In the first seconds, every 10 ms: the gain from everything measured since the start until
    // the first block is whole, then from the latest block.
    void judgeNow() noexcept;
    // Whether the arrangement changed in the last second (see changeDb), what came before it no
    // longer telling how the processing changes the loudness.
    bool arrangementChanged() const noexcept;
    bool early() const noexcept { return stepsMeasured < blockSteps; }
    bool quick() const noexcept { return stepsMeasured < quickSteps; }
    // Applies the gain to samples [start, start + count), moving it along its glide.
    void applyGain(float* const* channels, int numChannels, int start, int count) noexcept;
    // Forgets what was measured (the gain stays).
    void forgetMeasurements() noexcept;
    // Moves the gain linearly to `wanted` over the next `length` samples (a step when 0).
    void glideTo(double wanted, int length = 0) noexcept;

    Side source, processed;
    int stepLength = 4800, inStep = 0, stepIndex = 0;
    int stepsSinceChange = 0; // finished steps since the processing last changed, up to windowSteps
    int stepsMeasured = 0;    // finished steps since measuring started, up to windowSteps
    int earlyLength = 480;    // samples between early judgements
    bool measuring = false;
    double gain = 1.0, target = 1.0, gainStep = 0.0; // linear; gainStep per sample
    std::array<Biquad, 2> kFilters{};
};
} // namespace analysis
