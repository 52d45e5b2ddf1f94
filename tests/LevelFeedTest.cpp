#include "TestHelpers.h"
#include "TruePeak.h"

#include <cmath>
#include <cstring>
#include <ebur128.h>
#include <gtest/gtest.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace
{
// True peak of one channel by libebur128, in dB: an independent implementation to check against.
float independentTruePeak(const juce::AudioBuffer<float>& signal, int channel, double sampleRate)
{
    ebur128_state* state = ebur128_init(1, static_cast<unsigned long>(sampleRate), EBUR128_MODE_TRUE_PEAK);
    ebur128_add_frames_float(state, signal.getReadPointer(channel),
                             static_cast<size_t>(signal.getNumSamples()));
    double peak = 0.0;
    ebur128_true_peak(state, 0, &peak);
    ebur128_destroy(&state);
    return static_cast<float>(20.0 * std::log10(peak));
}

// Largest stage-0 (input) reading of `channel` over the blocks of `signal` from `firstBlock` on.
float largestInputReading(const juce::AudioBuffer<float>& signal, int channel, int blockSize,
                          double sampleRate, int firstBlock = 0)
{
    VelmoraAudioProcessor processor;
    processor.addMeterReader(); // as an open window does
    processor.prepareToPlay(sampleRate, blockSize);
    auto copy = signal;
    float largest = -std::numeric_limits<float>::infinity();
    for (int position = 0; position < copy.getNumSamples(); position += blockSize)
    {
        juce::AudioBuffer<float> block(copy.getArrayOfWritePointers(), copy.getNumChannels(), position,
                                       std::min(blockSize, copy.getNumSamples() - position));
        juce::MidiBuffer midi;
        processor.processBlock(block, midi);
        if (position / blockSize >= firstBlock)
            largest = std::max(largest, processor.getMeterLevels().levels[static_cast<size_t>(channel)]);
    }
    return largest;
}

TEST(LevelFeed, QuarterRateSineAtMinusThreeReadsItsTruePeak)
{
    // Samples +-0.7071 (sample peak -3 dB) of a sine whose true peak is 1.0.
    // The first block holds the sine's abrupt start from silence, a real overshoot; the steady
    // sine reads the interpolator's own ripple at a quarter of the rate, +0.045 dB.
    const auto sine = makeSine(2, 48000, 0.25, 1.0f, 0.25 * juce::MathConstants<double>::pi);
    const float reading = largestInputReading(sine, 0, 512, 48000.0, 1);
    EXPECT_NEAR(reading, 0.045f, 0.01f);
    EXPECT_NEAR(reading, independentTruePeak(sine, 0, 48000.0), 0.15f);
}

struct ProgrammeCase
{
    const char* what;
    double sampleRate;
    int blockSize;
    juce::AudioBuffer<float> signal;
};

// Noise through two one-pole low-passes at about 6 kHz: programme-like, little energy near the
// top of the band, where true-peak interpolators differ by design.
juce::AudioBuffer<float> softNoise(int length, float amplitude, int seed)
{
    auto buffer = makeNoise(2, length, amplitude, seed);
    for (int c = 0; c < 2; ++c)
    {
        float a = 0.0f, b = 0.0f;
        for (int i = 0; i < length; ++i)
        {
            a += 0.55f * (buffer.getSample(c, i) - a);
            b += 0.55f * (a - b);
            buffer.setSample(c, i, 2.5f * b);
        }
    }
    return buffer;
}

juce::AudioBuffer<float> brightChords(int length, double sampleRate)
{
    juce::AudioBuffer<float> buffer(2, length);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const double v = 0.3 * std::sin(6.2832 * 1000.0 * t) + 0.25 * std::sin(6.2832 * 7919.0 * t + 0.3) +
                         0.3 * std::sin(6.2832 * 15011.0 * t + 1.1);
        buffer.setSample(0, i, static_cast<float>(v));
        buffer.setSample(1, i, static_cast<float>(0.5 * v));
    }
    return buffer;
}

TEST(LevelFeed, AgreesWithAnIndependentTruePeakMeter)
{
    ProgrammeCase cases[] = {
        {"soft noise 48k", 48000.0, 512, softNoise(96000, 0.7f, 17)},
        {"soft noise 44.1k, odd blocks", 44100.0, 333, softNoise(88200, 0.4f, 18)},
        {"bright chords 48k", 48000.0, 256, brightChords(48000, 48000.0)},
        {"bright chords 96k", 96000.0, 1024, brightChords(96000, 96000.0)},
    };
    for (auto& c : cases)
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_NEAR(largestInputReading(c.signal, channel, c.blockSize, c.sampleRate),
                        independentTruePeak(c.signal, channel, c.sampleRate), 0.25f)
                << c.what << ", channel " << channel;
        }
    }
}

// A steady signal must read the same in every block: the interpolator carries its 11-sample
// history across block boundaries instead of restarting from silence, which overshot like a step.
TEST(LevelFeed, SteadySignalReadsTheSameInEveryBlock)
{
    VelmoraAudioProcessor processor;
    processor.addMeterReader(); // as an open window does
    processor.prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> dc(2, 64);
    juce::MidiBuffer midi;
    for (int block = 0; block < 12; ++block)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill(dc.getWritePointer(c), 0.9f, 64);
        processor.processBlock(dc, midi);
        if (block >= 2) // the start from silence is a real step, and may overshoot
        {
            EXPECT_NEAR(processor.getMeterLevels().levels[0], 20.0f * std::log10(0.9f), 0.02f)
                << "block " << block;
        }
    }
}

TEST(LevelFeed, SilenceReadsMinusInfinityAndShortBlocksUseTheHistory)
{
    VelmoraAudioProcessor processor;
    processor.addMeterReader(); // as an open window does
    processor.prepareToPlay(48000.0, 256);
    auto loud = makeSine(2, 256, 0.01, 0.5f);
    processInBlocks(processor, loud, {256});

    // A 5-sample block of silence still sees the loud samples in its filter window.
    juce::AudioBuffer<float> shortSilence(2, 5);
    shortSilence.clear();
    juce::MidiBuffer midi;
    processor.processBlock(shortSilence, midi);
    EXPECT_TRUE(std::isfinite(processor.getMeterLevels().levels[0]));

    // The next block's window still reaches back to the last loud samples; once a block and the
    // samples before it are silent, the input reading is minus infinity.
    juce::AudioBuffer<float> silence(2, 256);
    silence.clear();
    processor.processBlock(silence, midi);
    EXPECT_TRUE(std::isfinite(processor.getMeterLevels().levels[0]));
    silence.clear();
    processor.processBlock(silence, midi);
    const auto levels = processor.getMeterLevels();
    ASSERT_EQ(levels.count, 4);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(levels.levels[static_cast<size_t>(i)], -std::numeric_limits<float>::infinity()) << i;
}

TEST(LevelFeed, MonoLayoutPublishesInputAndOutput)
{
    VelmoraAudioProcessor processor;
    processor.addMeterReader(); // as an open window does
    useLayout(processor, juce::AudioChannelSet::mono());
    processor.prepareToPlay(48000.0, 128);
    auto signal = makeSine(1, 1024, 0.01, 0.5f);
    processInBlocks(processor, signal, {128});
    const auto levels = processor.getMeterLevels();
    ASSERT_EQ(levels.count, 2);
    EXPECT_NEAR(levels.levels[0], 20.0f * std::log10(0.5f), 0.1f);
    EXPECT_TRUE(std::isfinite(levels.levels[1]));
}

TEST(LevelFeed, PhasesAreTheStandardsMirroredPairs)
{
    using truepeak::coefficients;
    for (int k = 0; k < truepeak::tapsPerPhase; ++k)
    {
        EXPECT_EQ(coefficients[0][static_cast<size_t>(k)], coefficients[3][static_cast<size_t>(11 - k)]);
        EXPECT_EQ(coefficients[1][static_cast<size_t>(k)], coefficients[2][static_cast<size_t>(11 - k)]);
    }
}
} // namespace

namespace
{
TEST(LevelFeed, OnePassPeakEqualsThePhaseByPhasePeak)
{
    // The meter's one pass over a block (all four phases and the peak together) reads exactly
    // what four whole-block filter passes read, with each instruction set's kernel.
    int count = 0;
    const auto* choices = firkernel::available(count);
    const std::vector<firkernel::Choice> kernels(choices, choices + count);
    juce::Random random(17);
    std::vector<float> signal(12 + 4096), scratch(4096);
    for (auto& x : signal)
        x = random.nextFloat() * 2.0f - 1.0f;
    for (const auto& k : kernels)
        for (const int count : {1, 7, 12, 63, 64, 65, 512, 4096})
        {
            const float fourPasses = truepeak::peakOf(signal.data(), 12, count, scratch.data(), k.fir);
            const float onePass = truepeak::peakInOnePass(signal.data(), 12, count, k.peak);
            EXPECT_EQ(onePass, fourPasses) << count;
        }
}
} // namespace

namespace
{
// a * b + c rounded once, by the processor's own instruction (the one the AVX2 kernel uses): a C
// library's std::fma(float) may be done in software and round otherwise (MinGW's is not correctly
// rounded). Called only where the processor has FMA. On arm64 the C library's is that instruction.
#if defined(__x86_64__)
__attribute__((target("fma"))) float processorFma(float a, float b, float c)
{
    return _mm_cvtss_f32(_mm_fmadd_ss(_mm_set_ss(a), _mm_set_ss(b), _mm_set_ss(c)));
}
#else
float processorFma(float a, float b, float c)
{
    return std::fma(a, b, c);
}
#endif

TEST(LevelFeed, FilterKernelsSumEachOutputTapByTapAtAnyLength)
{
    // Each output is summed from zero, tap 0 first: plainly in the portable kernel, by fused
    // multiply-adds in the AVX2 and NEON ones (whose outputs are kept in registers in groups of
    // 4 vectors and 1, the rest summed in memory). Every length gives the same outputs as that
    // order, so x86-64 and arm64 give the same values.
    juce::Random random(23);
    constexpr int taps = 79;
    std::vector<float> h(taps), signal(taps + 600);
    for (auto& v : h)
        v = random.nextFloat() - 0.5f;
    for (auto& v : signal)
        v = random.nextFloat() * 2.0f - 1.0f;
    const float* x = signal.data() + taps;
    auto expected = [&](bool fused, int i)
    {
        float sum = 0.0f;
        for (int k = 0; k < taps; ++k)
            sum = fused ? processorFma(h[static_cast<size_t>(k)], x[i - k], sum)
                        : sum + h[static_cast<size_t>(k)] * x[i - k];
        return sum;
    };
    int kernelCount = 0;
    const auto* kernels = firkernel::available(kernelCount);
    for (int k = 0; k < kernelCount; ++k)
        for (const int count : {1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 41, 100, 512})
        {
            std::vector<float> out(static_cast<size_t>(count));
            kernels[k].fir(h.data(), taps, x, out.data(), count);
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(out[static_cast<size_t>(i)], expected(kernels[k].fused, i))
                    << count << " " << i << " " << kernels[k].name;
        }
}
} // namespace

namespace
{
TEST(LevelFeed, ResamplerDotProductsAreSummedInOneOrderOnEveryProcessor)
{
    // A resampler's dot product: plainly in eight running sums in the portable kernel; in the
    // AVX2 and NEON ones by fused multiply-adds in two chains of eight lanes (16 weights a
    // step, the last 8 on the first chain), then chain plus chain, its halves added, and lanes
    // (0 + 2) + (1 + 3). Rows that are a unit impulse are copied. Each kernel gives its order's
    // values to the bit, so x86-64 and arm64 give the same outputs.
    juce::Random random(29);
    constexpr int stride = 40; // two steps of 16, then 8
    constexpr int rowsInTable = 3;
    std::vector<float> weights(rowsInTable * stride), signal(200);
    for (auto& v : weights)
        v = random.nextFloat() - 0.5f;
    for (auto& v : signal)
        v = random.nextFloat() * 2.0f - 1.0f;
    const int copies[rowsInTable] = {-1, 5, -1};
    const int starts[] = {0, 3, 17, 40, 41, 99, 150};
    const int rows[] = {0, 1, 2, 0, 2, 1, 2};
    constexpr int count = 7;
    auto expected = [&](bool fused, int i)
    {
        const float* w = weights.data() + rows[i] * stride;
        const float* p = signal.data() + starts[i];
        if (copies[rows[i]] >= 0)
            return p[copies[rows[i]]];
        constexpr int wholeSteps = stride / 16 * 16;
        float lane[2][8] = {};
        for (int m = 0; m < stride; ++m)
        {
            float& sum = lane[fused && m < wholeSteps && (m / 8) % 2 == 1 ? 1 : 0][m % 8];
            sum = fused ? processorFma(w[m], p[m], sum) : sum + w[m] * p[m];
        }
        float h[4];
        for (int k = 0; k < 4; ++k)
            h[k] = fused ? (lane[0][k] + lane[1][k]) + (lane[0][k + 4] + lane[1][k + 4])
                         : lane[0][k] + lane[0][k + 4];
        return fused ? (h[0] + h[2]) + (h[1] + h[3]) : (h[0] + h[1]) + (h[2] + h[3]);
    };
    int kernelCount = 0;
    const auto* kernels = firkernel::available(kernelCount);
    for (int k = 0; k < kernelCount; ++k)
    {
        float out[count];
        kernels[k].polyphase(signal.data(), starts, rows, weights.data(), copies, stride, out, count);
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(out[i], expected(kernels[k].fused, i)) << i << " " << kernels[k].name;
    }
}
} // namespace

TEST(LevelFeed, NothingIsMeteredWhileNothingShowsItAndTheFirstReadingAfterOpeningIsExact)
{
    // One processor read throughout, one that nothing reads until a window opens after a block
    // of 300; then a short block of 5: the window's first levels equal the other's exactly (the
    // short block's filter window reaches back into the unread block), and the audio of both is
    // the same bit for bit.
    VelmoraAudioProcessor readThroughout, openedLater;
    readThroughout.addMeterReader();
    const auto signal = makeSine(2, 305, 0.01, 0.5f);
    juce::AudioBuffer<float> outputs[2];
    VelmoraAudioProcessor* processors[2] = {&readThroughout, &openedLater};
    juce::MidiBuffer midi;
    for (int k = 0; k < 2; ++k)
    {
        processors[k]->prepareToPlay(48000.0, 512);
        outputs[k] = signal;
        juce::AudioBuffer<float> head(outputs[k].getArrayOfWritePointers(), 2, 0, 300);
        processors[k]->processBlock(head, midi);
    }
    const auto unread = openedLater.getMeterLevels();
    EXPECT_EQ(unread.publications, readThroughout.getMeterLevels().publications)
        << "the blocks still count, so a window can tell a running processor from a stopped one";
    for (int i = 0; i < unread.count; ++i)
        EXPECT_EQ(unread.levels[static_cast<size_t>(i)], 0.0f) << "no level was computed for " << i;

    openedLater.addMeterReader();
    for (int k = 0; k < 2; ++k)
    {
        juce::AudioBuffer<float> tail(outputs[k].getArrayOfWritePointers(), 2, 300, 5);
        processors[k]->processBlock(tail, midi);
    }
    const auto a = readThroughout.getMeterLevels(), b = openedLater.getMeterLevels();
    ASSERT_EQ(a.count, 4);
    for (int i = 0; i < a.count; ++i)
    {
        EXPECT_TRUE(std::isfinite(b.levels[static_cast<size_t>(i)])) << i;
        EXPECT_EQ(a.levels[static_cast<size_t>(i)], b.levels[static_cast<size_t>(i)]) << i;
    }
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(
            0, std::memcmp(outputs[0].getReadPointer(c), outputs[1].getReadPointer(c), 305 * sizeof(float)));
}
