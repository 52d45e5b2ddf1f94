#include "AllocationCounter.h"
#include "EngineFixtures.h"
#include "TestHelpers.h"
#include "WidthEngine.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <tuple>

namespace
{
// Width 10, Width EQ 3, switch on: the generator inputs (0.6, 2/3) of the stored "ih" and "hh".
constexpr float referenceWidth = 10.0f;
constexpr float referenceWidthEq = 3.0f;

cellkernel::PackedWeights packedFromDocument(const nlohmann::json& document)
{
    const auto ih = member(document, "ih");
    const auto hh = member(document, "hh");
    WeightGenerator::InputWeights inputWeights = Eigen::Map<const WeightGenerator::InputWeights>(ih.data());
    WeightGenerator::HiddenWeights hiddenWeights =
        Eigen::Map<const WeightGenerator::HiddenWeights>(hh.data());
    cellkernel::PackedWeights packed;
    packWeights(inputWeights, hiddenWeights, packed);
    return packed;
}

// Cross-correlation over the fully overlapping positions, in double precision:
// out[t] = sum_k w[k] x[t + k], t = 0 .. 2048.
std::vector<float> correlate(const std::vector<float>& kernel, const float* x, int length)
{
    const int outputs = length - static_cast<int>(kernel.size()) + 1;
    std::vector<float> out(static_cast<size_t>(outputs));
    for (int t = 0; t < outputs; ++t)
    {
        double sum = 0.0;
        for (size_t k = 0; k < kernel.size(); ++k)
            sum += static_cast<double>(kernel[k]) * x[static_cast<size_t>(t) + k];
        out[static_cast<size_t>(t)] = static_cast<float>(sum);
    }
    return out;
}

class BothModels : public ::testing::TestWithParam<bool>
{
};

// Single-precision rounding of a generated weight: a few units in the last place of its size (the
// generator's float sums against the stored values, which were rounded once from exact sums).
float roundingTolerance(float stored)
{
    return 2.0e-6f * std::max(1.0f, std::abs(stored));
}

TEST_P(BothModels, GeneratorReproducesTheStoredWeights)
{
    const bool highRate = GetParam();
    auto document = parsedDocument(highRate);
    WidthEngine engine;
    engine.prepare(highRate ? 96000.0 : 48000.0, 512, 2, 2, referenceWidth, referenceWidthEq, 1.0f);
    ASSERT_EQ(engine.usesHighRateModel(), highRate);

    const auto& generator = engine.activeModel().generator;
    const auto ih = member(document, "ih");
    const auto hh = member(document, "hh");
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 36; ++k)
            ASSERT_NEAR(generator.ih()(c, k), ih[static_cast<size_t>(36 * c + k)],
                        roundingTolerance(ih[static_cast<size_t>(36 * c + k)]))
                << c << ", " << k;
    for (int j = 0; j < 12; ++j)
        for (int k = 0; k < 36; ++k)
            ASSERT_NEAR(generator.hh()(j, k), hh[static_cast<size_t>(36 * j + k)],
                        roundingTolerance(hh[static_cast<size_t>(36 * j + k)]))
                << j << ", " << k;
}

TEST_P(BothModels, CorrelationAndCellReproduceTheReferenceOutput)
{
    auto document = parsedDocument(GetParam());
    const auto x = member(document, "x");
    const auto y = member(document, "y");
    const auto kernel = member(document, "conv_in.weight");
    auto left = correlate(kernel, x.data(), 4096);
    auto right = correlate(kernel, x.data() + 4096, 4096);
    ASSERT_EQ(left.size(), 2049u);

    GruCell cell;
    cell.loadOutputLayer(document);
    cell.prepare(2, 2049);
    float* channels[2] = {left.data(), right.data()};
    cell.processBlock(channels, 2049, packedFromDocument(document));

    float worst = 0.0f;
    for (size_t t = 0; t < 2049; ++t)
    {
        worst = std::max(worst, std::abs(left[t] - y[t]));
        worst = std::max(worst, std::abs(right[t] - y[2049 + t]));
    }
    EXPECT_LT(worst, 1.0e-4f);
}

TEST_P(BothModels, UnitImpulseThroughTheConvolutionIsTheReversedKernel)
{
    // The stored kernel (the identity, which the stage passes through), and a made-up one that
    // runs through the library's convolution.
    auto document = parsedDocument(GetParam());
    std::vector<float> madeUp(2048);
    for (int k = 0; k < 2048; ++k)
        madeUp[static_cast<size_t>(k)] =
            static_cast<float>(std::exp(-(2047 - k) / 300.0) * std::cos(0.05 * k) * (k % 3 ? 0.5 : -0.25));
    for (const bool stored : {true, false})
    {
        if (!stored)
            document["conv_in.weight"] = madeUp;
        const auto kernel = member(document, "conv_in.weight");
        ConvInStage stage;
        stage.prepare(document, GetParam() ? 192000.0 : 96000.0, 4096, 2);
        juce::AudioBuffer<float> buffer(2, 4096);
        buffer.clear();
        buffer.setSample(0, 0, 1.0f);
        buffer.setSample(1, 0, 1.0f);
        stage.process(buffer, 4096);
        for (int k = 0; k < 2048; ++k)
            ASSERT_NEAR(buffer.getSample(1, 2047 - k), kernel[static_cast<size_t>(k)], 1.0e-5f)
                << stored << " tap " << k;
        for (int i = 2048; i < 4096; ++i)
            ASSERT_NEAR(buffer.getSample(0, i), 0.0f, 1.0e-5f) << stored << " " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Engine, BothModels, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "HighRate" : "LowRate"; });

TEST(Engine, ZeroInGivesExactlyZeroOut)
{
    auto document = parsedDocument(false);
    GruCell cell;
    cell.loadOutputLayer(document);
    cell.prepare(2, 256);
    std::vector<float> left(256, 0.0f), right(256, 0.0f);
    float* channels[2] = {left.data(), right.data()};
    cell.processBlock(channels, 256, packedFromDocument(document));
    for (size_t i = 0; i < 256; ++i)
        ASSERT_TRUE(left[i] == 0.0f && right[i] == 0.0f) << i;
    for (int j = 0; j < 12; ++j)
        EXPECT_EQ(cell.state()[j], 0.0f);
}

// A kernel's weights: the ramp's where there is one, else the fixed ones.
void setWeights(cellkernel::Args& args, const WeightRamp* ramp, const cellkernel::PackedWeights& fixed)
{
    if (ramp != nullptr)
    {
        args.rampStart = &ramp->start();
        args.rampEnd = &ramp->end();
        args.rampStep = &ramp->step();
    }
    else
        args.weights = &fixed;
}

// The cell skips the steps of digital silence once its state has decayed to exactly zero; the
// samples (signed zeros among them) and the state must be the kernel's own, with fixed weights and
// along ramps, stereo and mono, whether the sound resumes inside a block or at its start.
TEST(Engine, SkippedSilenceGivesTheKernelsSamplesToTheBit)
{
    WidthEngine engine;
    engine.prepare(48000.0, 256, 2, 2, 9.0f, 3.0f, 1.0f);
    const auto fixed = engine.currentWeights();
    engine.updateControls(-4.0f, 2.0f, 1.0f);
    auto ramp = engine.currentRamp();
    auto document = parsedDocument(false);
    const auto w = member(document, "linear_out.weight");
    alignas(32) float wout[2][cellkernel::stateLength] = {};
    for (int r = 0; r < 2; ++r)
        for (int j = 0; j < 12; ++j)
            wout[r][j] = w[static_cast<size_t>(12 * r + j)];

    // Sound, a long silence (some of it -0), sound again from sample 61 of a block.
    constexpr int blockLength = 250, length = 400 * blockLength;
    auto input = makeNoise(2, length, 0.4f, 8);
    for (int c = 0; c < 2; ++c)
        for (int i = 400; i < 390 * blockLength + 61; ++i)
            input.setSample(c, i, (i / 7) % 3 == 0 ? -0.0f : 0.0f);

    juce::ScopedNoDenormals noDenormals; // as in the processor: the state decays to zero
    for (const int channels : {2, 1})
        for (const bool ramped : {false, true})
        {
            auto skipped = input, direct = input;
            GruCell cell;
            cell.loadOutputLayer(document);
            cell.prepare(channels, blockLength);
            alignas(32) float state[cellkernel::stateLength] = {};
            bool sawZeroState = false;
            for (int at = 0; at < length; at += blockLength)
            {
                float* mine[2] = {skipped.getWritePointer(0, at), skipped.getWritePointer(1, at)};
                if (ramped)
                    cell.processBlockRamped(mine, blockLength, ramp);
                else
                    cell.processBlock(mine, blockLength, fixed);

                cellkernel::Args args;
                setWeights(args, ramped ? &ramp : nullptr, fixed);
                args.outputWeights = wout;
                args.state = state;
                args.channel0 = direct.getWritePointer(0, at);
                args.channel1 = channels > 1 ? direct.getWritePointer(1, at) : nullptr;
                args.numSamples = blockLength;
                cellkernel::select()(args);

                ASSERT_EQ(std::memcmp(cell.state(), state, 12 * sizeof(float)), 0) << at;
                sawZeroState |= std::all_of(state, state + 12, [](float v) { return v == 0.0f; });
            }
            EXPECT_TRUE(sawZeroState) << "the silence never brought the state to zero";
            for (int c = 0; c < channels; ++c)
                ASSERT_EQ(
                    std::memcmp(skipped.getReadPointer(c), direct.getReadPointer(c), length * sizeof(float)),
                    0)
                    << channels << " channels" << (ramped ? ", ramped" : "");
        }
}

TEST(Engine, RampStartsAtTheOldAndEndsExactlyAtTheNewWeights)
{
    WidthEngine engine;
    engine.prepare(48000.0, 512, 2, 2, 0.0f, 3.0f, 1.0f);
    const auto before = engine.currentWeights();
    ASSERT_TRUE(engine.updateControls(7.0f, 3.0f, 1.0f));
    const auto after = engine.currentWeights();
    auto ramp = engine.currentRamp();
    ramp.setLength(1024);

    auto same = [](const cellkernel::PackedWeights& a, const cellkernel::PackedWeights& b)
    { return std::memcmp(&a, &b, sizeof(a)) == 0; };
    EXPECT_TRUE(same(ramp.at(0), before));
    EXPECT_TRUE(same(ramp.at(1023), after));
    EXPECT_FALSE(same(before, after));
    // Matrix i is i * d + A with d = (B - A) / (N - 1), element by element in single precision.
    const auto middle = ramp.at(500);
    for (int r = 0; r < cellkernel::packedRows; ++r)
        for (int k = 0; k < cellkernel::packedColumns; ++k)
        {
            const float d = (after.rows[r][k] - before.rows[r][k]) / 1023.0f;
            ASSERT_EQ(middle.rows[r][k], 500.0f * d + before.rows[r][k]);
        }

    // A change before the glide has run a sample glides from where the weights still are.
    ASSERT_TRUE(engine.updateControls(9.0f, 3.0f, 1.0f));
    EXPECT_TRUE(same(engine.currentRamp().start(), before));
    const auto target = engine.currentWeights();
    auto signal = makeNoise(2, 100, 0.3f, 1);
    engine.process(signal, 100); // 200 model samples of a 480-sample (5 ms) glide
    ASSERT_TRUE(engine.isGliding());
    // Changes part of the way through are held (the generator does not run) until the glide has
    // reached its target; then one glide goes from there to the latest controls.
    ASSERT_TRUE(engine.updateControls(-9.0f, 3.0f, 1.0f));
    ASSERT_TRUE(engine.updateControls(-6.0f, 3.0f, 1.0f));
    EXPECT_TRUE(engine.isChangeHeld());
    EXPECT_TRUE(same(engine.currentWeights(), target));
    EXPECT_TRUE(same(engine.currentRamp().start(), before));
    engine.process(signal, 100); // 200 more: 80 short of the target
    EXPECT_TRUE(engine.isChangeHeld());
    engine.process(signal, 40); // the glide's last 80 samples
    EXPECT_FALSE(engine.isGliding());
    EXPECT_TRUE(engine.isChangeHeld());
    engine.process(signal, 100);
    EXPECT_FALSE(engine.isChangeHeld());
    EXPECT_TRUE(engine.isGliding());
    EXPECT_TRUE(same(engine.currentRamp().start(), target));
    WidthEngine direct;
    direct.prepare(48000.0, 512, 2, 2, -6.0f, 3.0f, 1.0f);
    EXPECT_TRUE(same(engine.currentWeights(), direct.currentWeights()));
    // Unchanged controls: no new glide.
    EXPECT_FALSE(engine.updateControls(-6.0f, 3.0f, 1.0f));
    // A change held and then taken back to the glide's target holds nothing.
    ASSERT_TRUE(engine.updateControls(5.0f, 3.0f, 1.0f));
    ASSERT_TRUE(engine.updateControls(-6.0f, 3.0f, 1.0f));
    EXPECT_FALSE(engine.isChangeHeld());
}

TEST(Engine, RampedCellMatchesStepByStepWeightsAndEqualRampsMatchFixedWeights)
{
    auto document = parsedDocument(false);
    WidthEngine engine;
    engine.prepare(48000.0, 256, 2, 2, -5.0f, 2.0f, 1.0f);
    const auto start = engine.currentWeights();
    engine.updateControls(12.0f, 3.5f, 1.0f);
    auto ramp = engine.currentRamp();
    const auto input = makeNoise(2, 300, 0.5f, 4);

    auto runBlock = [&](auto&& process)
    {
        auto signal = input;
        GruCell cell;
        cell.loadOutputLayer(document);
        cell.prepare(2, 300);
        float* channels[2] = {signal.getWritePointer(0), signal.getWritePointer(1)};
        process(cell, channels);
        return signal;
    };
    const auto ramped =
        runBlock([&](GruCell& cell, float** channels) { cell.processBlockRamped(channels, 300, ramp); });
    const auto stepwise = runBlock(
        [&](GruCell& cell, float** channels)
        {
            for (int i = 0; i < 300; ++i)
            {
                const float x[2] = {channels[0][i], channels[1][i]};
                cell.step(x, ramp.at(i));
                channels[0][i] = cell.output()[0];
                channels[1][i] = cell.output()[1];
            }
        });
    WeightRamp flat;
    flat.build(start, start);
    const auto flatRamped =
        runBlock([&](GruCell& cell, float** channels) { cell.processBlockRamped(channels, 300, flat); });
    const auto fixed =
        runBlock([&](GruCell& cell, float** channels) { cell.processBlock(channels, 300, start); });

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 300; ++i)
        {
            ASSERT_EQ(ramped.getSample(c, i), stepwise.getSample(c, i)) << c << ", " << i;
            ASSERT_EQ(flatRamped.getSample(c, i), fixed.getSample(c, i)) << c << ", " << i;
        }
}

TEST(Engine, ModelChoiceAndModelBlockSizesFollowTheHostRate)
{
    struct Case
    {
        double hostRate;
        double modelRate; // the 44.1 kHz family runs the 88.2 kHz model by a whole ratio
        int modelBlock;   // for 512-sample host blocks
    };
    const Case cases[] = {
        {22050.0, 88200.0, 2048},  {32000.0, 96000.0, 1536},  {44100.0, 88200.0, 1024},
        {48000.0, 96000.0, 1024},  {48001.0, 192000.0, 2048}, {88200.0, 192000.0, 1115},
        {96000.0, 192000.0, 1024}, {176400.0, 192000.0, 558}, {192000.0, 192000.0, 512},
        {384000.0, 192000.0, 256},
    };
    WidthEngine engine;
    for (const auto& c : cases)
    {
        engine.prepare(c.hostRate, 512, 2, 2, 0.0f, 3.0f, 1.0f);
        EXPECT_EQ(engine.usesHighRateModel(), c.modelRate == 192000.0) << c.hostRate;
        EXPECT_EQ(engine.usesRate44Model(), c.modelRate == 88200.0) << c.hostRate;
        EXPECT_EQ(engine.getModelRate(), c.modelRate) << c.hostRate;
        EXPECT_EQ(engine.getPreparedModelBlockSize(), c.modelBlock) << c.hostRate;
        EXPECT_EQ(engine.getLatencySamples(), WidthEngine::latencyFor(c.hostRate)) << c.hostRate;
    }
}

TEST(Engine, DecimatingLowPassIsFlatToTwentyKilohertzAndStopsWhatWouldFold)
{
    // Regression: the anti-alias filter stopped at -40 dB (-44 dB once shortened to keep the delay
    // within 1 ms), so what the network put above the host's Nyquist frequency folded back
    // audibly. Where the delay allows (all but 44.1 kHz), everything that would fold below
    // 20 kHz is 100 dB down; at 44.1 kHz (2:1 to the 88.2 kHz model) the delay is shared with the
    // upsampler: 60 dB from the 24.1 kHz edge on.
    struct Case
    {
        double hostRate;
        double stopband; // dB, from the host rate - 20 kHz to the model's Nyquist frequency
    };
    const Case cases[] = {
        {44100.0, -60.0}, {48000.0, -100.0}, {88200.0, -100.0}, {96000.0, -100.0}, {176400.0, -100.0}};
    WidthEngine engine;
    for (const auto& c : cases)
    {
        engine.prepare(c.hostRate, 512, 2, 2, 0.0f, 3.0f, 1.0f);
        const double modelRate = engine.getModelRate();
        for (double f = 0.0; f <= 20000.0; f += 500.0)
            EXPECT_NEAR(engine.foldingGainAt(f), 1.0, 0.0035)
                << c.hostRate << " Hz, " << f << " Hz"; // 0.03 dB
        double worst = 0.0, far = 0.0;
        for (double f = c.hostRate - 20000.0; f <= modelRate / 2.0; f += 50.0)
            worst = std::max(worst, engine.foldingGainAt(f));
        if (engine.antiAliasTaps() == 0) // a downsampler's kernel: the images of the band too
            for (double f = modelRate - 20000.0; f <= 2.0 * modelRate; f += 100.0)
                far = std::max(far, engine.foldingGainAt(f));
        EXPECT_LE(20.0 * std::log10(worst), c.stopband) << c.hostRate;
        EXPECT_LE(20.0 * std::log10(std::max(far, 1e-30)), -99.0) << c.hostRate;
    }
}

TEST(Engine, ProcessAndUpdateControlsAllocateNothingAfterPrepare)
{
    for (const double rate : {44100.0, 48000.0, 96000.0, 192000.0})
    {
        WidthEngine engine;
        engine.prepare(rate, 512, 2, 2, 0.0f, 3.0f, 1.0f);
        auto signal = makeNoise(2, 512, 0.5f, 1);
        engine.updateControls(0.0f, 3.0f, 1.0f);
        engine.process(signal, 512); // warm up

        ScopedAllocationCounter counter;
        for (int block = 0; block < 8; ++block)
        {
            engine.updateControls(static_cast<float>(block), 1.0f + 0.3f * static_cast<float>(block),
                                  block % 2 ? 1.0f : 0.0f);
            engine.process(signal, block % 3 == 0 ? 512 : 100 + block);
        }
        EXPECT_EQ(counter.count(), 0) << rate;
    }
}

TEST(Engine, NonFiniteInputCountsAsSilence)
{
    // A block with NaN and infinities gives exactly what the same block with zeros in their
    // place gives, and normal output resumes after it.
    const auto clean = makeNoise(2, 512 * 12, 0.3f, 6);
    auto dirty = clean;
    auto zeroed = clean;
    for (int i = 1024; i < 1536; i += 7)
    {
        dirty.setSample(0, i, std::numeric_limits<float>::quiet_NaN());
        dirty.setSample(1, i + 1,
                        i % 2 ? std::numeric_limits<float>::infinity()
                              : -std::numeric_limits<float>::infinity());
        zeroed.setSample(0, i, 0.0f);
        zeroed.setSample(1, i + 1, 0.0f);
    }
    auto run = [](juce::AudioBuffer<float> signal)
    {
        VelmoraAudioProcessor processor;
        setParam(processor, ParamIds::width, 10.0f);
        processor.prepareToPlay(48000.0, 512);
        processInBlocks(processor, signal, {512});
        return signal;
    };
    const auto fromDirty = run(dirty);
    const auto fromZeroed = run(zeroed);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < clean.getNumSamples(); ++i)
        {
            ASSERT_TRUE(std::isfinite(fromDirty.getSample(c, i))) << c << ", " << i;
            ASSERT_EQ(fromDirty.getSample(c, i), fromZeroed.getSample(c, i)) << c << ", " << i;
        }
}

TEST(Engine, AfterAnOverloadTheOutputStaysBoundedAndFallsBackToSilence)
{
    // Far beyond the cell's linear range its units saturate; once the input is quiet again
    // nothing may stay stuck or ring on. Widest settings, both models, the slowest band.
    for (const double rate : {48000.0, 96000.0})
        for (const float widthEq : {1.0f, 4.0f})
        {
            VelmoraAudioProcessor processor;
            setParam(processor, ParamIds::width, 15.0f);
            setParam(processor, ParamIds::widthEq, widthEq);
            processor.prepareToPlay(rate, 512);
            auto signal = makeNoise(2, 512 * 40, 1.0e4f, 9);
            for (int c = 0; c < 2; ++c)
                signal.clear(c, 512 * 8, signal.getNumSamples() - 512 * 8);
            processInBlocks(processor, signal, {512});
            float loudest = 0.0f, tail = 0.0f;
            for (int c = 0; c < 2; ++c)
            {
                loudest = std::max(loudest, signal.getMagnitude(c, 0, signal.getNumSamples()));
                tail = std::max(tail, signal.getMagnitude(c, 512 * 30, 512 * 10));
            }
            EXPECT_TRUE(std::isfinite(loudest)) << rate << " " << widthEq;
            EXPECT_LT(loudest, 1.0e4f) << rate << " " << widthEq;
            EXPECT_LT(tail, 1.0e-6f) << rate << " " << widthEq;
        }
}

TEST(Engine, SameInputGivesBitIdenticalOutputInEveryRun)
{
    // Rendered as fast as the processor goes, right after prepare: the input kernel is already
    // the active response, so two renders never differ.
    const auto input = makeNoise(2, 48000, 0.3f, 8);
    auto render = [&]
    {
        VelmoraAudioProcessor processor;
        processor.setNonRealtime(true);
        setParam(processor, ParamIds::width, 6.0f);
        processor.prepareToPlay(44100.0, 480);
        auto signal = input;
        processInBlocks(processor, signal, {480});
        return signal;
    };
    const auto first = render();
    const auto second = render();
    for (int c = 0; c < 2; ++c)
        ASSERT_EQ(std::memcmp(first.getReadPointer(c), second.getReadPointer(c), sizeof(float) * 48000), 0);
}

TEST(Engine, OutputShiftedBackByTheReportedLatencyLinesUpWithTheInput)
{
    // A whole-sample latency is only right when the chain's delay is a whole number of host
    // samples: a fraction left over would show as a large residual at the higher frequencies.
    // Rates that are no common host rate (22.05 and 32 kHz, a model rate below the host's at
    // 384 kHz) line up as well.
    for (const double rate : {22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0})
    {
        WidthEngine engine;
        engine.setIdentityNetwork(true);
        engine.prepare(rate, 512, 2, 2, 0.0f, 3.0f, 1.0f);
        juce::AudioBuffer<float> input(2, 512 * 16);
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            double x = 0.0;
            for (const double f : {300.0, 2500.0, 6000.0})
                x += 0.2 * std::sin(2.0 * juce::MathConstants<double>::pi * f * i / rate);
            input.setSample(0, i, static_cast<float>(x));
            input.setSample(1, i, static_cast<float>(-x));
        }
        auto signal = input;
        for (int position = 0; position < signal.getNumSamples(); position += 512)
        {
            juce::AudioBuffer<float> block(signal.getArrayOfWritePointers(), 2, position, 512);
            engine.updateControls(0.0f, 3.0f, 1.0f);
            engine.process(block, 512);
        }
        const int latency = engine.getLatencySamples();
        double error = 0.0, reference = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int i = 4096; i < signal.getNumSamples(); ++i)
            {
                const double d = signal.getSample(c, i) - input.getSample(c, i - latency);
                error += d * d;
                reference +=
                    static_cast<double>(input.getSample(c, i - latency)) * input.getSample(c, i - latency);
            }
        std::cout << rate << " Hz: latency " << latency << ", residual "
                  << 10.0 * std::log10(error / reference) << " dB" << std::endl;
        EXPECT_LT(10.0 * std::log10(error / reference), -75.0) << rate;
    }
}

TEST(Engine, ProcessorReportsTheEngineLatency)
{
    VelmoraAudioProcessor processor;
    EXPECT_EQ(processor.getLatencySamples(), WidthEngine::latencyFor(48000.0)); // before any prepare
    for (const double rate : {44100.0, 48000.0, 96000.0, 192000.0})
    {
        processor.prepareToPlay(rate, 512);
        EXPECT_EQ(processor.getLatencySamples(), processor.getWidthEngine().getLatencySamples());
        EXPECT_EQ(processor.getLatencySamples(), WidthEngine::latencyFor(rate));
        // At the model rate nothing is converted, and nothing delays.
        if (rate < 192000.0)
            EXPECT_GT(processor.getLatencySamples(), 0) << rate;
        else
            EXPECT_EQ(processor.getLatencySamples(), 0);
    }
}

TEST(Engine, ControlChangeDuringBypassRampsInTheFirstProcessedBlock)
{
    VelmoraAudioProcessor processor;
    processor.prepareToPlay(48000.0, 256);
    auto signal = makeNoise(2, 256, 0.3f, 3);
    processInBlocks(processor, signal, {256});
    auto& engine = processor.getWidthEngine();
    setParam(processor, ParamIds::bypass, 1.0f);
    processInBlocks(processor, signal, {256}); // the fade to the dry signal runs the engine
    const auto before = engine.currentWeights();

    setParam(processor, ParamIds::width, 4.0f);
    processInBlocks(processor, signal, {256, 256});
    EXPECT_EQ(std::memcmp(&engine.currentWeights(), &before, sizeof(before)), 0); // no generator run
    setParam(processor, ParamIds::width, 9.0f);
    setParam(processor, ParamIds::bypass, 0.0f);
    processInBlocks(processor, signal, {256});
    EXPECT_EQ(std::memcmp(&engine.currentRamp().start(), &before, sizeof(before)), 0);
    EXPECT_EQ(engine.lastControlInputs().widthInput, static_cast<float>(9.0 / 15.0));
    EXPECT_FALSE(engine.updateControls(9.0f, 3.0f, 1.0f)); // the next block runs with fixed weights
}

} // namespace

namespace
{
// Every cell kernel this processor can run (the portable one first).
std::vector<std::pair<const char*, cellkernel::Kernel>> availableCellKernels()
{
    int count = 0;
    const auto* choices = cellkernel::available(count);
    std::vector<std::pair<const char*, cellkernel::Kernel>> kernels;
    for (int k = 0; k < count; ++k)
        kernels.push_back({choices[k].name, choices[k].kernel});
    return kernels;
}

// Every cell kernel (the portable one and this processor's: SSE2, AVX2/FMA and AVX-512 on x86-64,
// NEON on arm64) gives the portable kernel's samples within rounding, and each forms its ramp
// matrices exactly as WeightRamp::at does. The SSE2 kernel does the portable one's arithmetic in
// the same order, so its samples are the portable ones to the bit.
TEST(Engine, EveryCellKernelAgrees)
{
    WidthEngine engine;
    engine.prepare(48000.0, 256, 2, 2, -3.0f, 2.5f, 1.0f);
    const auto fixed = engine.currentWeights();
    engine.updateControls(11.0f, 3.5f, 1.0f);
    auto ramp = engine.currentRamp();
    ramp.setLength(300);
    const auto w = member(parsedDocument(false), "linear_out.weight");
    alignas(32) float wout[2][cellkernel::stateLength] = {};
    for (int r = 0; r < 2; ++r)
        for (int j = 0; j < 12; ++j)
            wout[r][j] = w[static_cast<size_t>(12 * r + j)];
    const auto input = makeNoise(2, 300, 0.4f, 21);

    auto run = [&](cellkernel::Kernel kernel, bool ramped, bool stepwise)
    {
        auto signal = input;
        alignas(32) float state[cellkernel::stateLength] = {};
        cellkernel::Args args;
        args.outputWeights = wout;
        args.state = state;
        for (int i = 0; i < 300; i += stepwise ? 1 : 300)
        {
            cellkernel::PackedWeights single;
            if (stepwise)
            {
                single = ramp.at(i);
                args.weights = &single;
            }
            else if (ramped)
            {
                args.rampStart = &ramp.start();
                args.rampEnd = &ramp.end();
                args.rampStep = &ramp.step();
            }
            else
                args.weights = &fixed;
            args.channel0 = signal.getWritePointer(0, i);
            args.channel1 = signal.getWritePointer(1, i);
            args.numSamples = stepwise ? 1 : 300;
            kernel(args);
        }
        return signal;
    };

    const auto kernels = availableCellKernels();
    const auto reference = run(&cellkernel::runPortable, false, false);
    for (const auto& [name, kernel] : kernels)
    {
        const auto plain = run(kernel, false, false);
        const auto ramped = run(kernel, true, false);
        const auto stepwise = run(kernel, true, true);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 300; ++i)
            {
                ASSERT_NEAR(plain.getSample(c, i), reference.getSample(c, i), 2.0e-5f) << name << " " << i;
                ASSERT_EQ(ramped.getSample(c, i), stepwise.getSample(c, i)) << name << " " << i;
                if (std::strcmp(name, "SSE2") == 0)
                {
                    ASSERT_EQ(plain.getSample(c, i), reference.getSample(c, i)) << i;
                }
            }
    }
}
} // namespace

namespace
{
// With every reset and update weight zero both gates are exactly one half; each kernel then skips
// them (Args::halfGates) and must give the same samples to the bit as its full path, with fixed
// weights and along a ramp. A single nonzero gate weight turns the shortcut off.
TEST(Engine, CellKernelsSkipHalfGatesToTheBit)
{
    WidthEngine engine;
    engine.prepare(48000.0, 256, 2, 2, -3.0f, 2.5f, 1.0f);
    auto withoutGates = [](cellkernel::PackedWeights w)
    {
        for (auto& row : w.rows)
            std::fill(row, row + 2 * cellkernel::hidden, 0.0f);
        return w;
    };
    const auto fixed = withoutGates(engine.currentWeights());
    engine.updateControls(11.0f, 3.5f, 1.0f);
    WeightRamp ramp;
    ramp.build(withoutGates(engine.currentRamp().start()), withoutGates(engine.currentRamp().end()));
    ramp.setLength(300);
    ASSERT_TRUE(cellkernel::gatesAreZero(fixed));
    auto gated = fixed;
    gated.rows[5][13] = 1.0e-3f;
    EXPECT_FALSE(cellkernel::gatesAreZero(gated));

    alignas(32) float wout[2][cellkernel::stateLength] = {};
    for (int j = 0; j < 12; ++j)
        wout[0][j] = wout[1][j] = 0.1f * static_cast<float>(j + 1) * (j % 2 == 0 ? 1.0f : -1.0f);
    const auto input = makeNoise(2, 300, 0.8f, 5);
    auto run = [&](cellkernel::Kernel kernel, bool ramped, bool halfGates)
    {
        auto signal = input;
        alignas(32) float state[cellkernel::stateLength] = {};
        cellkernel::Args args;
        args.outputWeights = wout;
        args.state = state;
        setWeights(args, ramped ? &ramp : nullptr, fixed);
        args.channel0 = signal.getWritePointer(0);
        args.channel1 = signal.getWritePointer(1);
        args.numSamples = 300;
        args.halfGates = halfGates;
        kernel(args);
        return signal;
    };

    const auto kernels = availableCellKernels();
    for (const auto& [name, kernel] : kernels)
        for (const bool ramped : {false, true})
        {
            const auto full = run(kernel, ramped, false);
            const auto skipped = run(kernel, ramped, true);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 300; ++i)
                    ASSERT_EQ(skipped.getSample(c, i), full.getSample(c, i))
                        << name << (ramped ? " ramped " : " ") << i;
        }
}
} // namespace

namespace
{
// FNV-1a over the bits of floats: equal fingerprints, equal values to the bit.
struct Fingerprint
{
    std::uint64_t hash = 14695981039346656037ull;
    void add(float value) noexcept
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        for (int byte = 0; byte < 4; ++byte)
            hash = (hash ^ ((bits >> (8 * byte)) & 0xffu)) * 1099511628211ull;
    }
};

// The portable kernel does plain IEEE single-precision arithmetic, none of it fused, so every
// processor gives the same bits: here a fingerprint of its output and state over fixed and ramped
// weights, the one x86-64's SSE2 kernel gives (equal to the portable kernel's there). A build that
// fused multiplies and adds, or a kernel that changed the order of the sums, gives another.
TEST(Engine, ThePortableCellKernelGivesTheSameBitsOnEveryProcessor)
{
    juce::Random random(31);
    auto randomWeights = [&]
    {
        cellkernel::PackedWeights w{};
        for (auto& row : w.rows)
            for (int k = 0; k < cellkernel::gateColumns; ++k)
                row[k] = (random.nextFloat() - 0.5f) * 0.8f;
        return w;
    };
    const auto fixed = randomWeights(), start = randomWeights(), end = randomWeights();
    constexpr int length = 600;
    cellkernel::PackedWeights step{};
    for (int r = 0; r < cellkernel::packedRows; ++r)
        for (int k = 0; k < cellkernel::packedColumns; ++k)
            step.rows[r][k] = (end.rows[r][k] - start.rows[r][k]) / static_cast<float>(length - 1);
    alignas(32) float wout[2][cellkernel::stateLength] = {};
    for (auto& row : wout)
        for (int j = 0; j < cellkernel::hidden; ++j)
            row[j] = random.nextFloat() - 0.5f;

    Fingerprint fingerprint;
    for (const bool ramped : {false, true})
    {
        auto signal = makeNoise(2, length, 0.7f, 3);
        alignas(32) float state[cellkernel::stateLength] = {};
        cellkernel::Args args;
        args.outputWeights = wout;
        args.state = state;
        if (ramped)
        {
            args.rampStart = &start;
            args.rampEnd = &end;
            args.rampStep = &step;
        }
        else
            args.weights = &fixed;
        args.channel0 = signal.getWritePointer(0);
        args.channel1 = signal.getWritePointer(1);
        args.numSamples = length;
        cellkernel::runPortable(args);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                fingerprint.add(signal.getSample(c, i));
        for (const float h : state)
            fingerprint.add(h);
    }
    EXPECT_EQ(fingerprint.hash, 0x11958a42314653ebull) << std::hex << fingerprint.hash;
}

// The weights the generator makes from the controls are the same bits on every processor (the
// build keeps its products' multiplies and adds apart): here at the extremes and in between, the
// Width EQ on and off, as x86-64 makes them.
TEST(Engine, TheGeneratedWeightsAreTheSameBitsOnEveryProcessor)
{
    WidthEngine engine;
    engine.prepare(48000.0, 256, 2, 2, 0.0f, 7.0f, 1.0f);
    Fingerprint fingerprint;
    auto add = [&fingerprint](const cellkernel::PackedWeights& w)
    {
        for (const auto& row : w.rows)
            for (const float value : row)
                fingerprint.add(value);
    };
    add(engine.currentWeights());
    for (const auto& [width, eq, on] : {std::tuple{-15.0f, 1.0f, 1.0f}, std::tuple{15.0f, 4.0f, 1.0f},
                                        std::tuple{7.0f, 1.0f, 1.0f}, std::tuple{10.0f, 2.5f, 0.0f}})
    {
        engine.updateControls(width, eq, on);
        add(engine.currentRamp().end());
    }
    EXPECT_EQ(fingerprint.hash, 0x7606e519cd1baedull) << std::hex << fingerprint.hash;
}
} // namespace

namespace
{
TEST(Engine, OutputIsTheSameWhateverTheHostsBlockLengths)
{
    // Regression: the model-rate block was rounded up per host block, so at 44.1 kHz the
    // network's clock depended on the block length (-16 dB of difference at 7-sample blocks,
    // another signal altogether at 1-sample blocks). The stream's position now carries across
    // blocks: constant controls give the same samples in any blocks.
    const std::vector<std::vector<int>> partitions = {{1}, {7}, {32}, {}};
    for (const double rate : {44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0})
    {
        const int length = static_cast<int>(rate / 4);
        const auto input = makeNoise(2, length, 0.5f, 21);
        auto reference = input;
        VelmoraAudioProcessor fixed;
        setParam(fixed, ParamIds::width, 9.0f);
        fixed.prepareToPlay(rate, 2048);
        processInBlocks(fixed, reference, {512});

        std::mt19937 random(4);
        std::uniform_int_distribution<int> anyLength(1, 2048);
        for (auto lengths : partitions)
        {
            if (lengths.empty())
                for (int total = 0; total < length; total += lengths.back())
                    lengths.push_back(anyLength(random));
            VelmoraAudioProcessor processor;
            setParam(processor, ParamIds::width, 9.0f);
            processor.prepareToPlay(rate, 2048);
            auto signal = input;
            processInBlocks(processor, signal, lengths);
            float largest = 0.0f;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                    largest = std::max(largest, std::abs(signal.getSample(c, i) - reference.getSample(c, i)));
            EXPECT_LE(largest, 1.0e-6f)
                << rate << " Hz, blocks of " << (lengths.size() == 1 ? lengths[0] : -1);
        }
    }
}
} // namespace

namespace
{
// Streams a sine at the host rate up to the model rate and back in blocks of 512 (through the
// 2:1 half-band filter where the plan has one) and returns what is left of the output, past its
// first 2000 samples, once the sine that fits it best is taken away (the pass band's ripple may
// change its amplitude and phase a little): the largest residual, relative to the amplitude.
double largestRoundTripResidual(const WidthEngine::ConversionPlan& plan, const PolyphaseTable& up,
                                const PolyphaseTable& down, double hostRate, double frequency)
{
    SincResampler upsampler, downsampler;
    upsampler.prepare(up, 512);
    const int modelBlock = upsampler.maxOutputsFor(512);
    downsampler.prepare(down, modelBlock);
    AntiAliasFilter halfBand;
    if (plan.antiAliasTaps > 0)
        halfBand.prepare(WidthEngine::halfBandFilter(plan.antiAliasTaps), modelBlock, 1);
    juce::AudioBuffer<float> model(1, modelBlock);
    std::vector<float> in(512), out(512);
    std::vector<double> outputs;
    for (int block = 0; block < 40; ++block)
    {
        for (int i = 0; i < 512; ++i)
            in[static_cast<size_t>(i)] =
                static_cast<float>(0.5 * std::sin(2.0 * juce::MathConstants<double>::pi * frequency *
                                                  (block * 512 + i) / hostRate));
        const int count = upsampler.process(in.data(), 512, model.getWritePointer(0), modelBlock);
        if (plan.antiAliasTaps > 0)
            halfBand.process(model, count);
        downsampler.process(model.getReadPointer(0), count, out.data(), 512);
        outputs.insert(outputs.end(), out.begin(), out.end());
    }
    // Least squares: output ~ a sin(phase) + b cos(phase).
    auto phase = [&](size_t k)
    { return 2.0 * juce::MathConstants<double>::pi * frequency * static_cast<double>(k) / hostRate; };
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (size_t k = 2000; k < outputs.size(); ++k)
    {
        const double sn = std::sin(phase(k)), cs = std::cos(phase(k));
        ss += sn * sn;
        sc += sn * cs;
        cc += cs * cs;
        ys += outputs[k] * sn;
        yc += outputs[k] * cs;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    double largest = 0.0;
    for (size_t k = 2000; k < outputs.size(); ++k)
        largest = std::max(largest, std::abs(outputs[k] - a * std::sin(phase(k)) - b * std::cos(phase(k))));
    return largest / std::sqrt(a * a + b * b);
}

TEST(Resampler, EveryOutputLiesAtItsExactPosition)
{
    // Regression: positions were rounded to 1/1024 of a sample and the kernel's images were only
    // about 60 dB down, so at 44.1 kHz every sine came out with spurious tones 66 to 82 dB below
    // it (a residual of about -60 dB here). The tables now hold a row for each fraction the ratio
    // produces (320 up, 147 down).
    struct Case
    {
        double hostRate, modelRate;
        std::int64_t hostStep, modelStep;
        int upRows, downRows;
        double residual; // dB: all spurious tones together, at their peak (each is <= -100 dBc)
    };
    const Case cases[] = {{44100.0, 96000.0, 147, 320, 320, 147, -90.0},
                          {48000.0, 96000.0, 1, 2, 2, 1, -100.0},
                          {88200.0, 192000.0, 147, 320, 320, 147, -100.0}};
    for (const auto& c : cases)
    {
        const auto plan = WidthEngine::planFor(c.hostRate, c.modelRate, c.hostStep, c.modelStep);
        PolyphaseTable up, down;
        up.build(plan.up, c.hostStep, c.modelStep, 0.0);
        down.build(plan.down, c.modelStep, c.hostStep, plan.downExtra);
        EXPECT_TRUE(up.exact && down.exact);
        EXPECT_EQ(up.rows, c.upRows);
        EXPECT_EQ(down.rows, c.downRows);
        for (const double f : {1000.0, 7000.0, 19000.0})
            EXPECT_LT(20.0 * std::log10(largestRoundTripResidual(plan, up, down, c.hostRate, f)), c.residual)
                << c.hostRate << " Hz, " << f << " Hz";
    }
}
} // namespace
