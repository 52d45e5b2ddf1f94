// What a host or a damaged project can throw at the processor: non-finite and deeply nested
// saved states, stops and rate changes, bypass toggles and automation while playing, blocks
// longer than announced, and the tail after the input stops.
#include "AllocationCounter.h"
#include "StateBlob.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>
#include <iostream>
#include <random>

namespace
{
const char* const allIds[] = {ParamIds::inputGain, ParamIds::outputGain,    ParamIds::width,
                              ParamIds::widthEq,   ParamIds::widthEqSwitch, ParamIds::ioLinkSwitch,
                              ParamIds::bypass};

juce::MemoryBlock blobOf(const juce::String& xmlText)
{
    juce::MemoryBlock blob;
    const auto xml = juce::parseXML(xmlText);
    if (xml != nullptr)
        juce::AudioProcessor::copyXmlToBinary(*xml, blob);
    return blob;
}


std::vector<float> allValues(VelmoraAudioProcessor& processor)
{
    std::vector<float> values;
    for (const auto* id : allIds)
        values.push_back(getParam(processor, id));
    return values;
}

float largestStep(const juce::AudioBuffer<float>& b, int from = 1, int to = -1)
{
    if (to < 0)
        to = b.getNumSamples();
    float largest = 0.0f;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = juce::jmax(1, from); i < to; ++i)
            largest = std::max(largest, std::abs(b.getSample(c, i) - b.getSample(c, i - 1)));
    return largest;
}

float largestDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max(largest, std::abs(a.getSample(c, i) - b.getSample(c, i)));
    return largest;
}

bool allFinite(const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (!std::isfinite(b.getSample(c, i)))
                return false;
    return true;
}

// A stereo tone pair with a wide image: 220 Hz left, 330 Hz right, at 0.5.
juce::AudioBuffer<float> tonePair(int length, double rate = 48000.0)
{
    auto b = makeSine(2, length, 220.0 / rate, 0.5f);
    const auto right = makeSine(1, length, 330.0 / rate, 0.5f);
    b.copyFrom(1, 0, right, 0, 0, length);
    return b;
}

TEST(Hardening, NonFiniteSavedValuesLeaveEveryParameterAsItWas)
{
    // Regression: "nan" in a saved state made the parameter NaN (+54.6 dBFS peaks, NaN output).
    VelmoraAudioProcessor processor;
    setParam(processor, ParamIds::inputGain, -3.0f);
    setParam(processor, ParamIds::outputGain, 2.0f);
    setParam(processor, ParamIds::width, 5.0f);
    setParam(processor, ParamIds::widthEq, 2.0f);
    setParam(processor, ParamIds::ioLinkSwitch, 1.0f);
    const auto before = allValues(processor);
    for (const char* text : {"nan", "NaN", "-nan", "inf", "-inf", "1e999", "-1e999"})
        for (const auto* id : allIds)
        {
            const auto blob = blobOf("<APVT><PARAM id=\"" + juce::String(id) + "\" value=\"" +
                                     juce::String(text) + "\"/></APVT>");
            ASSERT_GT(blob.getSize(), 8u);
            processor.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
            EXPECT_EQ(allValues(processor), before) << id << " = " << text;
        }
    // A good value next to a bad one still restores.
    const auto mixed =
        blobOf("<APVT><PARAM id=\"Width\" value=\"nan\"/><PARAM id=\"Width EQ\" value=\"3.5\"/></APVT>");
    processor.setStateInformation(mixed.getData(), static_cast<int>(mixed.getSize()));
    EXPECT_EQ(getParam(processor, ParamIds::width), 5.0f);
    EXPECT_EQ(getParam(processor, ParamIds::widthEq), 3.5f);
}

TEST(Hardening, NonFiniteParameterValuesNeverReachTheAudio)
{
    // A parameter value that is NaN, however it got there: the block uses the last finite
    // value, so -6 dBFS noise stays finite and near its level, before and after a good value.
    for (const auto* id : {ParamIds::width, ParamIds::widthEq, ParamIds::inputGain, ParamIds::outputGain,
                           ParamIds::widthEqSwitch})
    {
        VelmoraAudioProcessor processor;
        processor.prepareToPlay(48000.0, 256);
        auto warmUp = makeNoise(2, 1024, 0.5f, 1);
        processInBlocks(processor, warmUp, {256});
        // Both places a value is held: the value tree's copy and the parameter's own, which the
        // processor reads (a host's NaN reaches it through setValue).
        processor.valueTreeState.getRawParameterValue(id)->store(std::numeric_limits<float>::quiet_NaN());
        processor.valueTreeState.getParameter(id)->setValue(std::numeric_limits<float>::quiet_NaN());

        auto noisy = makeNoise(2, 4096, 0.5f, 2);
        processInBlocks(processor, noisy, {256});
        EXPECT_TRUE(allFinite(noisy)) << id;
        EXPECT_LT(noisy.getMagnitude(0, noisy.getNumSamples()), 2.0f) << id;

        setParam(processor, id, 1.0f);
        auto after = makeNoise(2, 512, 0.5f, 3);
        processInBlocks(processor, after, {256});
        EXPECT_TRUE(allFinite(after)) << id;
    }
}

TEST(Hardening, NestingDepthIsCountedWithoutParsing)
{
    struct Case
    {
        juce::String text;
        int depth;
    };
    const juce::String deep =
        juce::String::repeatedString("<a>", 10000) + juce::String::repeatedString("</a>", 10000);
    const Case cases[] = {
        {"<?xml version=\"1.0\"?><APVT><PARAM id=\"Width\" value=\"1\"/></APVT>", 2},
        {"<APVT><PARAM id=\"a>b\" value=\"/>\"/><PARAM id='x/>'></PARAM></APVT>", 2},
        {"<APVT><!-- <a><b><c> --><![CDATA[<d><e>]]><!DOCTYPE x></APVT>", 1},
        {"<APVT><x><y><z/></y></x></APVT>", 4},
        {"<APVT>" + deep + "</APVT>", stateblob::maxDepth + 1},
        {"", 0},
        {"<<<<<", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stateblob::nestingDepth(c.text), c.depth) << c.text.substring(0, 80);
}

TEST(Hardening, DeeplyNestedStateIsRefusedAndShallowForeignContentKept)
{
    // Regression: ten thousand levels overflowed the stack in the recursive XML parser.
    VelmoraAudioProcessor processor;
    setParam(processor, ParamIds::width, 4.0f);
    const auto deep =
        rawBlobOf("<APVT><PARAM id=\"Width\" value=\"9\"/>" + juce::String::repeatedString("<a>", 10000) +
                  juce::String::repeatedString("</a>", 10000) + "</APVT>");
    processor.setStateInformation(deep.getData(), static_cast<int>(deep.getSize()));
    EXPECT_EQ(getParam(processor, ParamIds::width), 4.0f);

    const auto unclosed =
        rawBlobOf("<APVT><PARAM id=\"Width\" value=\"9\"/>" + juce::String::repeatedString("<a>", 100000));
    processor.setStateInformation(unclosed.getData(), static_cast<int>(unclosed.getSize()));
    EXPECT_EQ(getParam(processor, ParamIds::width), 4.0f);

    const auto shallow =
        blobOf("<APVT><PARAM id=\"Width\" value=\"9\"/><extra><more><still/></more></extra></APVT>");
    processor.setStateInformation(shallow.getData(), static_cast<int>(shallow.getSize()));
    EXPECT_EQ(getParam(processor, ParamIds::width), 9.0f);
}

TEST(Hardening, AfterResetOrPrepareTheFirstBlockEqualsAFreshInstances)
{
    // Regression: a stop and start played a -9 dBFS blip of old audio; a rate change left the
    // output different from a fresh instance's for 500 to 1700 samples.
    struct Case
    {
        const char* what;
        double musicRate, rate;
        bool prepare; // false: reset() only
    };
    const Case cases[] = {
        {"reset", 48000.0, 48000.0, false},
        {"prepare again", 48000.0, 48000.0, true},
        {"rate change", 48000.0, 44100.0, true},
        {"rate change to the high model", 44100.0, 96000.0, true},
    };
    for (const auto& c : cases)
    {
        VelmoraAudioProcessor used, fresh;
        used.addMeterReader(); // as open windows do
        fresh.addMeterReader();
        for (auto* p : {&used, &fresh})
        {
            setParam(*p, ParamIds::width, 12.0f);
            setParam(*p, ParamIds::inputGain, 3.0f);
        }
        used.prepareToPlay(c.musicRate, 512);
        auto music = makeNoise(2, 8192, 0.7f, 4);
        processInBlocks(used, music, {512});
        setParam(used, ParamIds::width, -7.0f); // a change while stopped
        setParam(fresh, ParamIds::width, -7.0f);
        if (c.prepare)
            used.prepareToPlay(c.rate, 512);
        else
            used.reset();
        fresh.prepareToPlay(c.rate, 512);

        const auto next = tonePair(4096, c.rate);
        auto afterStop = next, reference = next;
        processInBlocks(used, afterStop, {512});
        processInBlocks(fresh, reference, {512});
        EXPECT_EQ(largestDifference(afterStop, reference), 0.0f) << c.what;
        const auto a = used.getMeterLevels(), b = fresh.getMeterLevels();
        EXPECT_EQ(a.levels, b.levels) << c.what;
    }
}

TEST(Hardening, BypassTogglesFadeWithoutJumps)
{
    // Regression: toggling "Bypass" while playing switched hard between the processed and the dry
    // signal (jumps of 0.09 on engage and 0.23 on release against the music's own 0.062).
    constexpr int block = 256;
    for (const bool hostBypass : {false, true})
    {
        VelmoraAudioProcessor processor, steady;
        for (auto* p : {&processor, &steady})
        {
            setParam(*p, ParamIds::width, 15.0f);
            setParam(*p, ParamIds::widthEq, 1.0f);
            p->prepareToPlay(48000.0, block);
        }
        const int latency = processor.getLatencySamples();
        const auto input = tonePair(block * 60);
        auto toggled = input, processed = input;
        processInBlocks(steady, processed, {block});

        juce::MidiBuffer midi;
        for (int b = 0; b < 60; ++b)
        {
            const bool bypassed = (b >= 20 && b < 40) || b >= 50; // engage, release, engage
            juce::AudioBuffer<float> part(toggled.getArrayOfWritePointers(), 2, b * block, block);
            if (hostBypass)
            {
                if (bypassed)
                    processor.processBlockBypassed(part, midi);
                else
                    processor.processBlock(part, midi);
            }
            else
            {
                setParam(processor, ParamIds::bypass, bypassed ? 1.0f : 0.0f);
                processor.processBlock(part, midi);
            }
        }
        const float ownStep = std::max(largestStep(input), largestStep(processed, latency + 1));
        std::cout << (hostBypass ? "host bypass" : "\"Bypass\"") << " toggles: largest step "
                  << largestStep(toggled, latency + 1) << ", the signal's own " << ownStep << std::endl;
        EXPECT_LT(largestStep(toggled, latency + 1), 1.2f * ownStep) << hostBypass;

        // Once the fade is over the bypassed output is the dry input, in time, exactly; and the
        // processed stretch after a release settles onto an uninterrupted run's output.
        const int fade = static_cast<int>(VelmoraAudioProcessor::bypassFadeSeconds * 48000.0);
        for (int c = 0; c < 2; ++c)
        {
            for (int i = 20 * block + fade; i < 40 * block; ++i)
                ASSERT_EQ(toggled.getSample(c, i), input.getSample(c, i - latency)) << hostBypass << " " << i;
            float settled = 0.0f;
            for (int i = 40 * block + 2 * fade; i < 50 * block; ++i)
                settled = std::max(settled, std::abs(toggled.getSample(c, i) - processed.getSample(c, i)));
            EXPECT_LT(settled, 1.0e-3f) << hostBypass;
        }
    }
}

TEST(Hardening, WeightGlideLastsTheMinimumTimeAtShortBlocksAndOneBlockAtLongOnes)
{
    struct Case
    {
        int hostBlock;
        int glidingBlocks; // blocks after a change that still glide at their end
    };
    // 5 ms at 96 kHz is 480 model samples: 32 host samples (64 model) glide for 8 blocks, the
    // last ending the glide; 512 (1024 model) glide for exactly their own block.
    const Case cases[] = {{32, 7}, {240, 0}, {512, 0}};
    for (const auto& c : cases)
    {
        WidthEngine engine;
        engine.prepare(48000.0, c.hostBlock, 2, 2, 0.0f, 3.0f, 1.0f);
        auto signal = makeNoise(2, c.hostBlock, 0.3f, 5);
        ASSERT_TRUE(engine.updateControls(15.0f, 3.0f, 1.0f));
        int gliding = 0;
        for (int b = 0; b < 20; ++b)
        {
            engine.process(signal, c.hostBlock);
            gliding += engine.isGliding() ? 1 : 0;
        }
        EXPECT_EQ(gliding, c.glidingBlocks) << c.hostBlock;
        EXPECT_EQ(engine.currentRamp().length(), std::max(480, 2 * c.hostBlock)) << c.hostBlock;
    }
}

TEST(Hardening, WidthAutomationAtShortBlocksKeepsTheTonesOwnSteps)
{
    // Regression: with the glide one block long, large Width changes every 32 samples put jumps
    // of 3.3 times the tone's normal step into it (15 times at 1 to 64-sample blocks). Measured
    // against the widened tone's own steps at either setting held.
    auto process = [](float width, bool automated, bool randomBlocks)
    {
        VelmoraAudioProcessor processor;
        processor.prepareToPlay(48000.0, 64);
        auto signal = tonePair(48000);
        std::mt19937 random(3);
        std::uniform_int_distribution<int> lengths(1, 64);
        juce::MidiBuffer midi;
        int position = 0, count = 0;
        setParam(processor, ParamIds::width, width);
        while (position < signal.getNumSamples())
        {
            const int length =
                std::min(randomBlocks ? lengths(random) : 32, signal.getNumSamples() - position);
            if (automated)
                setParam(processor, ParamIds::width, (count++ % 2 == 0) ? 15.0f : -15.0f);
            juce::AudioBuffer<float> part(signal.getArrayOfWritePointers(), 2, position, length);
            processor.processBlock(part, midi);
            position += length;
        }
        EXPECT_TRUE(allFinite(signal));
        return largestStep(signal, processor.getLatencySamples() + 1);
    };
    const float own = std::max(process(15.0f, false, false), process(-15.0f, false, false));
    for (const bool randomBlocks : {false, true})
    {
        const float automated = process(0.0f, true, randomBlocks);
        std::cout << (randomBlocks ? "1 to 64" : "32")
                  << "-sample blocks, Width -15/15 every block: largest step " << automated
                  << ", the widened tone's own " << own << std::endl;
        EXPECT_LT(automated, 1.2f * own) << randomBlocks;
    }
}

TEST(Hardening, LongerBlockThanPreparedRunsInPiecesWithoutAllocating)
{
    // Regression: a longer block than prepared re-prepared on the audio thread (allocating,
    // zeroing all state: a jump of 0.149 and -25 dB of error for 6000 samples).
    const auto input = makeNoise(2, 64 * 40, 0.3f, 6);
    auto pieces = input, whole = input;
    VelmoraAudioProcessor reference, processor;
    for (auto* p : {&reference, &processor})
    {
        setParam(*p, ParamIds::width, 6.0f);
        p->prepareToPlay(48000.0, 64);
    }
    processInBlocks(reference, pieces, {64});
    auto head = juce::AudioBuffer<float>(whole.getArrayOfWritePointers(), 2, 0, 64);
    processInBlocks(processor, head, {64});
    long allocations = 0;
    const std::vector<int> longBlocks{1000, 700, 64 * 40};
    {
        ScopedAllocationCounter counter;
        juce::AudioBuffer<float> rest(whole.getArrayOfWritePointers(), 2, 64, whole.getNumSamples() - 64);
        processInBlocks(processor, rest, longBlocks);
        allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(largestDifference(pieces, whole), 0.0f);
}

TEST(Hardening, ReportedTailCoversTheRingOut)
{
    // Regression: the tail was reported as 0 s while the output went on for the latency and
    // about 6 ms more after the input stopped.
    struct Case
    {
        double rate;
        float width, widthEq;
    };
    const Case cases[] = {{44100.0, 15.0f, 1.0f}, {48000.0, 15.0f, 1.0f}, {48000.0, -15.0f, 1.0f},
                          {48000.0, 15.0f, 4.0f}, {96000.0, 15.0f, 1.0f}, {192000.0, 15.0f, 1.0f}};
    double longest = 0.0;
    for (const auto& c : cases)
    {
        VelmoraAudioProcessor processor;
        setParam(processor, ParamIds::width, c.width);
        setParam(processor, ParamIds::widthEq, c.widthEq);
        processor.prepareToPlay(c.rate, 512);
        const int loud = static_cast<int>(c.rate / 2);
        auto signal = makeNoise(2, loud + static_cast<int>(c.rate / 10), 1.0f, 8);
        for (int ch = 0; ch < 2; ++ch)
            signal.clear(ch, loud, signal.getNumSamples() - loud);
        processInBlocks(processor, signal, {512});
        int last = loud;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = loud; i < signal.getNumSamples(); ++i)
                if (std::abs(signal.getSample(ch, i)) > 1.0e-5f) // -100 dBFS
                    last = std::max(last, i);
        const double ringOut = (last - loud + 1) / c.rate;
        longest = std::max(longest, ringOut);
        EXPECT_GT(ringOut, processor.getLatencySamples() / c.rate) << c.rate;
        EXPECT_LE(ringOut, processor.getTailLengthSeconds()) << c.rate << " " << c.width << " " << c.widthEq;
    }
    std::cout << "longest ring-out to -100 dBFS: " << longest * 1000.0 << " ms" << std::endl;
}
} // namespace

TEST(Hardening, RatesOutsideTheSupportedRangePassTheInputThrough)
{
    // A host that prepares at a rate the chain is not made for (VST3's setupProcessing cannot be
    // refused): nothing is built for it (an infinite rate threw bad_alloc, 1 Hz took 1.85 GB),
    // the output is the input, in time (no latency), until a preparation at a supported rate.
    const double rates[] = {std::numeric_limits<double>::infinity(),
                            1e300,
                            std::numeric_limits<double>::quiet_NaN(),
                            0.5,
                            1.0,
                            0.0,
                            -48000.0,
                            7999.0,
                            384001.0,
                            1e9};
    for (const double rate : rates)
    {
        VelmoraAudioProcessor processor;
        setParam(processor, ParamIds::width, 15.0f);
        processor.prepareToPlay(48000.0, 256);
        processor.prepareToPlay(rate, 256);
        EXPECT_TRUE(processor.isPreparedAtUnsupportedRate()) << rate;
        EXPECT_EQ(processor.getLatencySamples(), 0) << rate;
        const auto input = makeNoise(2, 2048, 0.5f, 4);
        auto output = input;
        const std::vector<int> blocks{256, 1000};
        {
            const ScopedAllocationCounter allocations;
            processInBlocks(processor, output, blocks);
            processor.reset();
            EXPECT_EQ(allocations.count(), 0) << rate;
        }
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ(output.getSample(c, i), input.getSample(c, i)) << rate;

        // A supported rate after it: the chain as ever.
        processor.prepareToPlay(44100.0, 256);
        EXPECT_FALSE(processor.isPreparedAtUnsupportedRate());
        EXPECT_EQ(processor.getLatencySamples(), WidthEngine::latencyFor(44100.0));
        auto widened = input;
        processInBlocks(processor, widened, {256});
        EXPECT_TRUE(allFinite(widened));
        EXPECT_GT(std::abs(widened.getSample(0, 2000) - input.getSample(0, 2000)), 0.0f) << rate;
    }
    for (const double rate : {VelmoraAudioProcessor::minSampleRate, VelmoraAudioProcessor::maxSampleRate})
    {
        VelmoraAudioProcessor processor;
        processor.prepareToPlay(rate, 256);
        EXPECT_FALSE(processor.isPreparedAtUnsupportedRate()) << rate;
        EXPECT_GT(processor.getLatencySamples(), 0) << rate;
    }
}
