// The output's pairs on their way to the editor's displays, and what those displays read of known
// signals: the queue (nothing lost, torn or allocated, nothing pushed while no one reads), the
// correlation meter with its hold, the goniometer's points.
#include "AllocationCounter.h"
#include "Correlation.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{
TEST(StereoFeed, NothingLostOrTornBetweenTwoThreadsAtAnyBlockSize)
{
    analysis::StereoFeed feed(256);
    feed.setReading(true);
    constexpr int total = 200000;
    std::thread producer(
        [&]
        {
            // Pair i is (i, -i); blocks of 1 to 109 pairs; a full ring is waited on, as a display
            // that keeps up never makes the audio thread wait.
            std::vector<float> l(128), r(128);
            int next = 0, size = 1;
            while (next < total)
            {
                const int n = std::min(size, total - next);
                for (int i = 0; i < n; ++i)
                {
                    l[static_cast<size_t>(i)] = static_cast<float>(next + i);
                    r[static_cast<size_t>(i)] = -static_cast<float>(next + i);
                }
                for (int sent = 0; sent < n;)
                {
                    sent += feed.push(l.data() + sent, r.data() + sent, n - sent);
                    if (sent < n)
                        std::this_thread::yield();
                }
                next += n;
                size = size % 97 + 13;
            }
        });
    std::vector<float> l(64), r(64);
    int expected = 0;
    while (expected < total)
    {
        const int n = feed.pop(l.data(), r.data(), 1 + expected % 64);
        for (int i = 0; i < n; ++i, ++expected)
        {
            ASSERT_EQ(l[static_cast<size_t>(i)], static_cast<float>(expected));
            ASSERT_EQ(r[static_cast<size_t>(i)], -static_cast<float>(expected));
        }
        if (n == 0)
            std::this_thread::yield();
    }
    producer.join();
}

TEST(StereoFeed, TheProcessorFeedsTheOutputOnlyWhileSomeoneReadsAndAllocatesNothing)
{
    VelmoraAudioProcessor processor;
    processor.prepareToPlay(48000.0, 512);
    setParam(processor, ParamIds::width, 9.0f);
    auto& feed = processor.getOutputFeed();
    auto signal = makeNoise(2, 4096, 0.5f, 4);
    processInBlocks(processor, signal, {512});
    std::vector<float> l(8192), r(8192);
    EXPECT_EQ(feed.pop(l.data(), r.data(), 8192), 0) << "no reader, nothing fed";

    feed.setReading(true);
    for (const int block : {1, 7, 64, 512, 1000})
    {
        auto output = makeNoise(2, 3000, 0.5f, block);
        const std::vector<int> lengths{block};
        long allocations = 0;
        {
            ScopedAllocationCounter counter;
            processInBlocks(processor, output, lengths);
            allocations = counter.count();
        }
        EXPECT_EQ(allocations, 0) << block;
        ASSERT_EQ(feed.pop(l.data(), r.data(), 8192), 3000) << block;
        for (int i = 0; i < 3000; ++i)
        {
            ASSERT_EQ(l[static_cast<size_t>(i)], output.getSample(0, i)) << block << " " << i;
            ASSERT_EQ(r[static_cast<size_t>(i)], output.getSample(1, i)) << block << " " << i;
        }
    }
    // A reader that falls behind loses the newest pairs whole, never a half pair.
    auto flood = makeNoise(2, 3 * feed.capacity(), 0.5f, 11);
    processInBlocks(processor, flood, {512});
    EXPECT_EQ(feed.pop(l.data(), r.data(), 8192), std::min(8192, feed.capacity()));
    EXPECT_EQ(l[0], flood.getSample(0, 0));
    EXPECT_EQ(r[0], flood.getSample(1, 0));
}

struct ImageCase
{
    const char* what;
    std::function<std::pair<float, float>(int)> pair; // sample i -> (left, right)
    double correlation, tolerance;
    analysis::ScopePoint direction; // where the goniometer's points lie (up to their length)
};

TEST(StereoImage, CorrelationAndGoniometerReadKnownSignals)
{
    juce::Random random(3);
    std::vector<float> noiseA(48000), noiseB(48000);
    for (size_t i = 0; i < noiseA.size(); ++i)
    {
        noiseA[i] = random.nextFloat() - 0.5f;
        noiseB[i] = random.nextFloat() - 0.5f;
    }
    const ImageCase cases[] = {
        {"mono", [&](int i) { return std::pair{noiseA[size_t(i)], noiseA[size_t(i)]}; }, 1.0, 1e-6, {0.0f, 1.0f}},
        {"anti-phase", [&](int i) { return std::pair{noiseA[size_t(i)], -noiseA[size_t(i)]}; }, -1.0, 1e-6,
         {1.0f, 0.0f}},
        {"uncorrelated", [&](int i) { return std::pair{noiseA[size_t(i)], noiseB[size_t(i)]}; }, 0.0, 0.1,
         {0.0f, 0.0f}},
        {"hard left", [&](int i) { return std::pair{noiseA[size_t(i)], 0.0f}; }, 0.0, 1e-6, {-1.0f, 1.0f}},
        {"hard right", [&](int i) { return std::pair{0.0f, noiseA[size_t(i)]}; }, 0.0, 1e-6, {1.0f, 1.0f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        analysis::CorrelationMeter meter(48000.0);
        std::vector<float> l(48000), r(48000);
        for (int i = 0; i < 48000; ++i)
            std::tie(l[size_t(i)], r[size_t(i)]) = c.pair(i);
        meter.add(l.data(), r.data(), 48000);
        EXPECT_NEAR(meter.correlation(), c.correlation, c.tolerance);
        // Every point on the expected line (the direction's perpendicular component is zero).
        if (c.direction.x != 0.0f || c.direction.y != 0.0f)
            for (int i = 0; i < 1000; ++i)
            {
                const auto p = analysis::scopePoint(l[size_t(i)], r[size_t(i)]);
                EXPECT_NEAR(p.x * c.direction.y - p.y * c.direction.x, 0.0f, 1e-6f) << i;
            }
    }
    // Hard left lies up and to the left.
    const auto left = analysis::scopePoint(0.8f, 0.0f);
    EXPECT_LT(left.x, 0.0f);
    EXPECT_GT(left.y, 0.0f);
}

TEST(StereoImage, TheLowestCorrelationIsHeldThenRisesSlowly)
{
    analysis::CorrelationMeter meter(48000.0);
    auto feed = [&](double seconds, bool antiPhase)
    {
        const auto noise = makeNoise(1, static_cast<int>(seconds * 48000.0), 0.5f, 8);
        auto other = noise;
        if (antiPhase)
            other.applyGain(-1.0f);
        // 30 frames a second, as the editor feeds it.
        for (int start = 0; start < noise.getNumSamples(); start += 1600)
            meter.add(noise.getReadPointer(0, start), other.getReadPointer(0, start),
                      std::min(1600, noise.getNumSamples() - start));
    };
    feed(1.0, false);
    EXPECT_NEAR(meter.correlation(), 1.0, 1e-6);
    feed(0.5, true);
    const double lowest = meter.lowestHeld();
    EXPECT_LT(lowest, -0.9);
    feed(1.2, false); // back to mono: the reading follows, the hold stays
    EXPECT_GT(meter.correlation(), 0.99);
    EXPECT_EQ(meter.lowestHeld(), lowest);
    feed(1.0, false); // past 1.5 s the hold rises at 0.5 per second
    EXPECT_NEAR(meter.lowestHeld(), lowest + 0.5 * 0.7, 0.05);
    feed(4.0, false);
    EXPECT_NEAR(meter.lowestHeld(), 1.0, 1e-6);
}
} // namespace
