#include "AllocationCounter.h"
#include "GainRamp.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>
#include <random>

namespace
{
struct LayoutCase
{
    juce::AudioChannelSet input;
    juce::AudioChannelSet output;
    bool accepted;
};

TEST(Processor, AcceptsOnlyMonoToMonoAndStereoToStereo)
{
    using Set = juce::AudioChannelSet;
    const LayoutCase cases[] = {
        {Set::mono(), Set::mono(), true},
        {Set::stereo(), Set::stereo(), true},
        {Set::mono(), Set::stereo(), false},
        {Set::stereo(), Set::mono(), false},
        {Set::create7point1(), Set::create7point1(), false},
        {Set::createLCR(), Set::createLCR(), false},
        {Set::quadraphonic(), Set::quadraphonic(), false},
        {Set::disabled(), Set::stereo(), false},
    };
    VelmoraAudioProcessor processor;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.input);
        layout.outputBuses.add(c.output);
        EXPECT_EQ(processor.checkBusesLayoutSupported(layout), c.accepted)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }
}

TEST(Processor, IdentityAndProgramAnswers)
{
    VelmoraAudioProcessor processor;
    EXPECT_EQ(processor.getName(), "Brevane");
    EXPECT_FALSE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
    EXPECT_TRUE(processor.hasEditor());
    EXPECT_EQ(processor.getNumPrograms(), 1);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_DOUBLE_EQ(processor.getTailLengthSeconds(),
                     processor.getLatencySamples() / 48000.0 + VelmoraAudioProcessor::ringOutSeconds);
    EXPECT_EQ(processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ(processor.getTotalNumOutputChannels(), 2);
}

// Both bypasses (the "Bypass" parameter and the host's own) pass the dry signal untouched once
// their fade is over, held back by exactly the latency the processor reports so it stays in time
// with the host's delay compensation, and leave meters, gains and engine as they were.
TEST(Processor, BypassPassesTheDryAudioInTimeAndFreezesTheMeters)
{
    for (const bool hostBypass : {false, true})
    {
        VelmoraAudioProcessor processor;
        processor.addMeterReader(); // as an open window does
        processor.prepareToPlay(48000.0, 256);
        const int latency = processor.getLatencySamples();
        setParam(processor, ParamIds::inputGain, 6.0f);
        setParam(processor, ParamIds::width, 10.0f);
        auto loud = makeSine(2, 256, 0.01, 0.5f);
        processInBlocks(processor, loud, {256});

        juce::MidiBuffer midi;
        auto process = [&](juce::AudioBuffer<float>& block)
        {
            if (hostBypass)
                processor.processBlockBypassed(block, midi);
            else
                processor.processBlock(block, midi);
        };
        if (!hostBypass)
            setParam(processor, ParamIds::bypass, 1.0f);
        auto fade = makeSine(2, 256, 0.01, 0.5f); // the fade to the dry signal (5 ms) runs here
        process(fade);
        const auto metersBefore = processor.getMeterLevels();
        const auto weightsBefore = processor.getWidthEngine().currentWeights();

        setParam(processor, ParamIds::inputGain, -12.0f);
        setParam(processor, ParamIds::width, -4.0f);
        const auto input = makeNoise(2, 1024, 0.8f, 7);
        auto signal = input;
        int position = 0;
        for (int length : {256, 100, 300, 368})
        {
            juce::AudioBuffer<float> block(signal.getArrayOfWritePointers(), 2, position, length);
            process(block);
            position += length;
        }
        for (int c = 0; c < 2; ++c)
            for (int i = latency; i < signal.getNumSamples(); ++i)
                ASSERT_EQ(signal.getSample(c, i), input.getSample(c, i - latency)) << hostBypass << " " << i;
        const auto metersAfter = processor.getMeterLevels();
        EXPECT_EQ(metersAfter.count, metersBefore.count);
        EXPECT_EQ(metersAfter.levels, metersBefore.levels);
        EXPECT_EQ(
            std::memcmp(&processor.getWidthEngine().currentWeights(), &weightsBefore, sizeof(weightsBefore)),
            0);
    }
}

TEST(Processor, GainChangeRampsLinearlyAcrossOneBlock)
{
    // Input Gain 0 -> +6 dB between blocks of n samples: sample k of the next block is scaled by
    // 1 + k (g - 1) / n, so the first sample keeps gain 1; the following blocks use g throughout.
    constexpr int n = 64;
    const float g = std::pow(10.0f, 6.0f / 20.0f);
    EXPECT_NEAR(g, 1.9953f, 1.0e-4f);

    float memory = 1.0f;
    juce::AudioBuffer<float> block(2, n);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(block.getWritePointer(c), 1.0f, n);
    applyGainWithRamp(block, n, g, memory);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < n; ++k)
            EXPECT_NEAR(block.getSample(c, k), 1.0f + static_cast<float>(k) * (g - 1.0f) / n, 1.0e-6f) << k;
    EXPECT_EQ(memory, g);

    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(block.getWritePointer(c), 1.0f, n);
    applyGainWithRamp(block, n, g, memory);
    for (int k = 0; k < n; ++k)
        EXPECT_EQ(block.getSample(1, k), g);
}

TEST(Processor, InputGainRampReachesTheInputMeter)
{
    // A DC signal through the input stage: the stage-0 meters read the level after the gain.
    constexpr int n = 256;
    VelmoraAudioProcessor processor;
    processor.addMeterReader(); // as an open window does
    processor.prepareToPlay(48000.0, n);
    juce::AudioBuffer<float> dc(2, 4 * n);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(dc.getWritePointer(c), 0.25f, 4 * n);

    auto first = dc;
    processInBlocks(processor, first, {n});
    EXPECT_NEAR(processor.getMeterLevels().levels[0], 20.0f * std::log10(0.25f), 0.05f);

    setParam(processor, ParamIds::inputGain, -6.0f);
    auto second = dc;
    processInBlocks(processor, second, {n, n}); // the ramp, then the new gain throughout
    EXPECT_NEAR(processor.getMeterLevels().levels[1], 20.0f * std::log10(0.25f) - 6.0f, 0.05f);
}

TEST(Processor, ProcessBlockAllocatesNothingOnPreparedOrShorterBlocks)
{
    for (const auto& set : {juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono()})
    {
        VelmoraAudioProcessor processor;
        useLayout(processor, set);
        processor.prepareToPlay(44100.0, 512);
        auto signal = makeNoise(set.size(), 512 * 8, 0.5f, 3);
        processInBlocks(processor, signal, {512}); // warm up

        const std::vector<int> steady{512, 512, 100, 511, 1, 512};
        const std::vector<int> afterChange{512, 77, 512};
        long allocations = 0;
        {
            ScopedAllocationCounter counter;
            processInBlocks(processor, signal, steady);
            allocations += counter.count();
        }
        setParam(processor, ParamIds::width, 9.0f);
        setParam(processor, ParamIds::widthEqSwitch, 0.0f);
        setParam(processor, ParamIds::inputGain, 3.0f);
        {
            ScopedAllocationCounter counter;
            processInBlocks(processor, signal, afterChange);
            allocations += counter.count();
        }
        EXPECT_EQ(allocations, 0) << set.getDescription();
    }
}

// Hosts that cut the stream into blocks of varying length must hear the same audio as with
// fixed blocks: no re-preparation (which would reset the network state) below the prepared size.
TEST(Processor, VaryingBlockLengthsGiveTheSameOutputAsFixedBlocks)
{
    const auto input = makeNoise(2, 48000, 0.3f, 11);
    auto fixed = input;
    auto varied = input;

    VelmoraAudioProcessor reference;
    setParam(reference, ParamIds::width, 8.0f);
    reference.prepareToPlay(48000.0, 512);
    processInBlocks(reference, fixed, {512});

    VelmoraAudioProcessor processor;
    setParam(processor, ParamIds::width, 8.0f);
    processor.prepareToPlay(48000.0, 512);
    std::mt19937 random(5);
    std::uniform_int_distribution<int> length(1, 512);
    std::vector<int> lengths;
    for (int total = 0; total < input.getNumSamples();)
    {
        lengths.push_back(length(random));
        total += lengths.back();
    }
    processInBlocks(processor, varied, lengths);

    float largestDifference = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            largestDifference =
                std::max(largestDifference, std::abs(fixed.getSample(c, i) - varied.getSample(c, i)));
    EXPECT_LT(largestDifference, 1.0e-4f);
}

TEST(Processor, ALongerBlockThanPreparedKeepsTheMetersRunning)
{
    VelmoraAudioProcessor processor;
    processor.addMeterReader(); // as an open window does
    processor.prepareToPlay(48000.0, 64);
    auto signal = makeNoise(2, 4096, 0.3f, 2);
    processInBlocks(processor, signal, {64, 1000, 4096});
    const auto meters = processor.getMeterLevels();
    EXPECT_EQ(meters.count, 4);
    for (int i = 0; i < meters.count; ++i)
        EXPECT_TRUE(std::isfinite(meters.levels[static_cast<size_t>(i)]));
}

TEST(Processor, MeterLevelsStayReadableWhilePreparing)
{
    VelmoraAudioProcessor processor;
    processor.addMeterReader(); // as an open window does
    processor.prepareToPlay(48000.0, 256);
    std::atomic<bool> done{false};
    std::atomic<int> badCounts{0};
    std::thread reader(
        [&]
        {
            while (!done.load())
            {
                const auto levels = processor.getMeterLevels();
                if (levels.count != 2 && levels.count != 4)
                    ++badCounts;
            }
        });
    for (int round = 0; round < 50; ++round)
    {
        processor.releaseResources();
        useLayout(processor,
                  round % 2 == 0 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
        processor.prepareToPlay(48000.0, 128 + round);
        auto signal = makeNoise(processor.getTotalNumOutputChannels(), 256, 0.5f, round);
        processInBlocks(processor, signal, {128});
    }
    done.store(true);
    reader.join();
    EXPECT_EQ(badCounts.load(), 0);
}
// The mono check: (L + R) / 2 on both channels once faded in, the processed stereo exactly when
// off, a 5 ms fade either way (no step), and nothing of it in the parameters or the state.
TEST(MonoCheck, SumsTheOutputToMonoWithAFadeAndLeavesNoTrace)
{
    const double rate = 48000.0;
    const int fade = static_cast<int>(rate * VelmoraAudioProcessor::bypassFadeSeconds);
    VelmoraAudioProcessor checked, reference;
    for (auto* p : {&checked, &reference})
    {
        setParam(*p, ParamIds::width, 9.0f);
        p->prepareToPlay(rate, 256);
    }
    auto signal = makeNoise(2, 4096, 0.3f, 4);
    auto expected = signal;
    checked.setMonoCheck(true);
    processInBlocks(checked, signal, {256});
    processInBlocks(reference, expected, {256});
    for (int i = 0; i < signal.getNumSamples(); ++i)
    {
        const float mono = 0.5f * (expected.getSample(0, i) + expected.getSample(1, i));
        if (i >= fade)
        {
            ASSERT_NEAR(signal.getSample(0, i), mono, 1e-6f) << i;
            ASSERT_NEAR(signal.getSample(1, i), mono, 1e-6f) << i;
        }
        // During the fade each channel moves from its own value toward the sum, never past it.
        const float share = std::min(1.0f, static_cast<float>(i + 1) / static_cast<float>(fade));
        ASSERT_NEAR(signal.getSample(0, i), expected.getSample(0, i) + share * (mono - expected.getSample(0, i)),
                    1e-5f)
            << i;
    }

    // Off again: back to the processed stereo after the fade, sample for sample.
    checked.setMonoCheck(false);
    auto more = makeNoise(2, 2048, 0.3f, 5);
    auto moreExpected = more;
    processInBlocks(checked, more, {256});
    processInBlocks(reference, moreExpected, {256});
    for (int c = 0; c < 2; ++c)
        for (int i = fade; i < more.getNumSamples(); ++i)
            ASSERT_EQ(more.getSample(c, i), moreExpected.getSample(c, i)) << c << " " << i;

    // Not a parameter, not saved.
    EXPECT_EQ(checked.getParameters().size(), 8);
    checked.setMonoCheck(true);
    juce::MemoryBlock state;
    checked.getStateInformation(state);
    EXPECT_FALSE(juce::String::fromUTF8(static_cast<const char*>(state.getData()) + 8,
                                        static_cast<int>(state.getSize()) - 8)
                     .containsIgnoreCase("mono"));
}

TEST(MonoCheck, ClosingTheEditorTurnsItOff)
{
    VelmoraAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    processor.setMonoCheck(true);
    editor.reset();
    EXPECT_FALSE(processor.isMonoCheckOn());
}
} // namespace

// Regression: at Width 0 everything outside the model's band was cut (whole-band nulls of -3 to
// -21 dB at 8 to 96 kHz, nothing above 100 kHz at 384 kHz): only what the network changes goes
// through the rate conversion now, and the dry signal round it.
TEST(Processor, WidthZeroIsTransparentOverTheWholeBandAtEveryRate)
{
    for (const double rate : {8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0})
    {
        VelmoraAudioProcessor processor;
        processor.prepareToPlay(rate, 512);
        const int latency = processor.getLatencySamples();
        const int length = static_cast<int>(rate / 4);
        const auto input = makeNoise(2, length, 0.1f, 5);
        auto output = input;
        processInBlocks(processor, output, {512, 77, 512});
        double residual = 0.0, energy = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int i = latency; i < length; ++i)
            {
                const double d = output.getSample(c, i) - input.getSample(c, i - latency);
                residual += d * d;
                energy += static_cast<double>(input.getSample(c, i - latency)) * input.getSample(c, i - latency);
            }
        EXPECT_LT(10.0 * std::log10(residual / energy), -100.0) << rate << " Hz";
    }
}

// Outside the model's band the side passes as it came at any setting: what Width 15 (EQ off)
// widens and what Width -15 (EQ off) removes lies inside the band. Regression: at 384 kHz nothing
// above about 100 kHz passed at all; above the conversion's filters there (172 kHz: side noise
// from 180 kHz) the side's energy is the input's.
TEST(Processor, TheSideAboveTheModelsBandPassesAsItCame)
{
    constexpr double rate = 384000.0;
    const int length = 96000;
    // Side-only noise above 180 kHz: white noise, high-passed by a long windowed-sinc FIR.
    auto noise = makeNoise(1, length + 512, 0.2f, 11);
    std::vector<float> taps(511);
    const double cutoff = 180000.0 / rate;
    for (int k = 0; k < 511; ++k)
    {
        const double n = k - 255;
        const double lowpass = n == 0 ? 2.0 * cutoff : std::sin(6.283185307179586 * cutoff * n) / (3.141592653589793 * n);
        const double window = 0.42 - 0.5 * std::cos(6.283185307179586 * k / 510) + 0.08 * std::cos(12.566370614359172 * k / 510);
        taps[static_cast<size_t>(k)] = static_cast<float>(((n == 0 ? 1.0 : 0.0) - lowpass) * window);
    }
    juce::AudioBuffer<float> side(2, length);
    for (int i = 0; i < length; ++i)
    {
        double v = 0.0;
        for (int k = 0; k < 511; ++k)
            v += taps[static_cast<size_t>(k)] * noise.getSample(0, i + k);
        side.setSample(0, i, static_cast<float>(v));
        side.setSample(1, i, static_cast<float>(-v));
    }
    for (const float width : {15.0f, -15.0f})
    {
        VelmoraAudioProcessor processor;
        setParam(processor, ParamIds::width, width);
        setParam(processor, ParamIds::widthEqSwitch, 0.0f);
        processor.prepareToPlay(rate, 512);
        auto output = side;
        processInBlocks(processor, output, {512});
        const int latency = processor.getLatencySamples();
        double in = 0.0, out = 0.0;
        for (int i = 4096; i < length - latency; ++i)
        {
            const double s = 0.5 * (side.getSample(0, i) - side.getSample(1, i));
            const double o = 0.5 * (output.getSample(0, i + latency) - output.getSample(1, i + latency));
            in += s * s;
            out += o * o;
        }
        EXPECT_NEAR(10.0 * std::log10(out / in), 0.0, 0.5) << "Width " << width;
    }
}
