// Match Loudness: the widened output kept at the loudness of the engine's input, at every Width
// and width-EQ band, without steps or pumping, and nothing changed while it is off.
#include "LoudnessMatch.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;

// Twelve seconds of something like a mix: a centred part (noise, weighted toward the lows) on a
// beat of decaying bursts every half second, and a quieter stereo part of its own.
juce::AudioBuffer<float> mixLike(int seed)
{
    const int length = static_cast<int>(12.0 * rate);
    juce::Random random(seed);
    juce::AudioBuffer<float> buffer(2, length);
    float low = 0.0f;
    for (int i = 0; i < length; ++i)
    {
        const double sinceBeat = std::fmod(i / rate, 0.5);
        const float beat = 0.3f + 0.7f * static_cast<float>(std::exp(-sinceBeat * 12.0));
        low += 0.05f * ((random.nextFloat() * 2.0f - 1.0f) - low);
        const float mid = beat * (0.5f * low + 0.08f * (random.nextFloat() * 2.0f - 1.0f));
        const float side = 0.05f * (random.nextFloat() * 2.0f - 1.0f);
        buffer.setSample(0, i, mid + side);
        buffer.setSample(1, i, mid - side);
    }
    return buffer;
}

double integratedLufs(const juce::AudioBuffer<float>& signal)
{
    analysis::LoudnessMeter meter(rate, signal.getNumChannels());
    meter.add(signal.getArrayOfReadPointers(), signal.getNumSamples());
    return meter.integrated();
}

// Short-term loudness (3 s windows, every half second) in LUFS.
std::vector<double> shortTermLufs(const juce::AudioBuffer<float>& signal)
{
    std::vector<double> squares(static_cast<size_t>(signal.getNumSamples()), 0.0);
    for (int c = 0; c < signal.getNumChannels(); ++c)
    {
        auto k = analysis::kWeighting(rate);
        for (int i = 0; i < signal.getNumSamples(); ++i)
        {
            const double y = k[1].process(k[0].process(signal.getSample(c, i)));
            squares[static_cast<size_t>(i)] += y * y;
        }
    }
    const int window = static_cast<int>(3.0 * rate), hop = static_cast<int>(0.5 * rate);
    std::vector<double> lufs;
    for (int start = 0; start + window <= signal.getNumSamples(); start += hop)
    {
        double sum = 0.0;
        for (int i = start; i < start + window; ++i)
            sum += squares[static_cast<size_t>(i)];
        lufs.push_back(-0.691 + 10.0 * std::log10(sum / window));
    }
    return lufs;
}

juce::AudioBuffer<float> processed(const juce::AudioBuffer<float>& input, float width, float widthEq, bool eqOn,
                                   bool match)
{
    VelmoraAudioProcessor processor;
    processor.prepareToPlay(rate, 512);
    setParam(processor, ParamIds::width, width);
    setParam(processor, ParamIds::widthEq, widthEq);
    setParam(processor, ParamIds::widthEqSwitch, eqOn ? 1.0f : 0.0f);
    setParam(processor, ParamIds::matchLoudness, match ? 1.0f : 0.0f);
    processor.reset(); // the settings from the first sample
    auto output = input;
    processInBlocks(processor, output, {512});
    return output;
}

struct Setting
{
    float width, widthEq;
    bool eqOn;
};

TEST(MatchLoudness, KeepsTheInputsLoudnessAtEveryWidthAndBandWithoutPumping)
{
    const auto input = mixLike(3);
    const double inputLufs = integratedLufs(input);
    const auto inputShortTerm = shortTermLufs(input);
    const Setting settings[] = {{-15.0f, 3.0f, false}, {-7.0f, 3.0f, false}, {0.0f, 3.0f, false},
                                {7.0f, 3.0f, false},   {15.0f, 3.0f, false}, {15.0f, 1.0f, true},
                                {15.0f, 2.0f, true},   {15.0f, 3.0f, true},  {15.0f, 4.0f, true}};
    bool sawALoudWidening = false;
    for (const auto& s : settings)
    {
        SCOPED_TRACE(testing::Message() << "Width " << s.width << (s.eqOn ? " EQ " : " EQ off ") << s.widthEq);
        const double unmatched = integratedLufs(processed(input, s.width, s.widthEq, s.eqOn, false)) - inputLufs;
        sawALoudWidening = sawALoudWidening || unmatched > 3.0;
        const auto output = processed(input, s.width, s.widthEq, s.eqOn, true);
        const double matched = integratedLufs(output) - inputLufs;
        std::printf("Width %5.1f %s: %+5.2f LU unmatched, %+5.2f LU matched", double(s.width),
                    s.eqOn ? ("EQ " + juce::String(s.widthEq, 0)).toRawUTF8() : "EQ off", unmatched, matched);
        EXPECT_LE(std::abs(matched), 0.5);

        // After the first window, the short-term difference from the input stays steady: the
        // gain neither steps nor pumps with the beat.
        const auto outputShortTerm = shortTermLufs(output);
        double lowest = 1e9, highest = -1e9;
        for (size_t w = 1; w < outputShortTerm.size(); ++w)
        {
            const double difference = outputShortTerm[w] - inputShortTerm[w];
            lowest = std::min(lowest, difference);
            highest = std::max(highest, difference);
        }
        std::printf(", short-term swing %.2f dB\n", highest - lowest);
        EXPECT_LT(highest - lowest, 1.0);
    }
    EXPECT_TRUE(sawALoudWidening) << "the material must show what matching is for";
}

TEST(MatchLoudness, MatchesGatedLoudnessWhenSectionsWidenUnequally)
{
    // Music in sections: four seconds of a loud part the widening makes 6 dB louder (a bass line
    // recorded in stereo, widened at the Width EQ's low band), then two seconds of a break 10 dB
    // quieter that it leaves as it is, three times over. A loudness meter gates: blocks more than
    // 10 LU under the mean, or under -70 LUFS, do not count. The input's breaks count; matched
    // by plain energy, the output's breaks drop under its relative gate (at -20 LUFS) or under
    // the absolute one (at -60 LUFS) and the output reads as louder than the input.
    const int length = static_cast<int>(18.0 * rate);
    for (const double levelDb : {-20.0, -60.0})
    {
        SCOPED_TRACE(testing::Message() << "loud part at " << levelDb << " dBFS RMS");
        auto source = makeNoise(2, length, 1.0f, 21);
        auto made = source;
        const double loud = std::pow(10.0, levelDb / 20.0) * std::sqrt(3.0), quiet = loud * std::pow(10.0, -0.5);
        for (int i = 0; i < length; ++i)
        {
            const bool inBreak = std::fmod(i / rate, 6.0) >= 4.0;
            for (int c = 0; c < 2; ++c)
            {
                const float x = source.getSample(c, i) * static_cast<float>(inBreak ? quiet : loud);
                source.setSample(c, i, x);
                made.setSample(c, i, inBreak ? x : 2.0f * x);
            }
        }
        analysis::LoudnessMatch match;
        match.prepare(rate);
        for (int start = 0; start < length; start += 512)
        {
            const int count = std::min(512, length - start);
            const float* in[] = {source.getReadPointer(0, start), source.getReadPointer(1, start)};
            float* out[] = {made.getWritePointer(0, start), made.getWritePointer(1, start)};
            match.process(in, 2, 1.0, out, 2, count, true);
        }
        const double difference = integratedLufs(made) - integratedLufs(source);
        std::printf("loud part at %.0f dBFS: matched %+5.2f LU\n", levelDb, difference);
        EXPECT_LE(std::abs(difference), 0.5);
    }
}

TEST(MatchLoudness, OffLeavesTheOutputAsItWasAndSwitchingGlides)
{
    const auto input = mixLike(5);
    // Switched on for the first six seconds, then off; against the same with it never on.
    VelmoraAudioProcessor switched, never;
    for (auto* p : {&switched, &never})
    {
        p->prepareToPlay(rate, 512);
        setParam(*p, ParamIds::width, 15.0f);
        setParam(*p, ParamIds::widthEqSwitch, 0.0f);
        p->reset();
    }
    setParam(switched, ParamIds::matchLoudness, 1.0f);
    auto a = input, b = input;
    const int half = a.getNumSamples() / 2;
    juce::AudioBuffer<float> a1(a.getArrayOfWritePointers(), 2, 0, half), a2(a.getArrayOfWritePointers(), 2, half, half);
    processInBlocks(switched, a1, {512});
    setParam(switched, ParamIds::matchLoudness, 0.0f);
    processInBlocks(switched, a2, {512});
    processInBlocks(never, b, {512});

    // Half a second after switching off, exactly the output of a processor never switched on.
    const int settled = half + static_cast<int>(0.5 * rate);
    for (int c = 0; c < 2; ++c)
        for (int i = settled; i < a.getNumSamples(); ++i)
            ASSERT_EQ(a.getSample(c, i), b.getSample(c, i)) << c << " " << i;
    // The gain (the ratio of the two) moves without a step, on and off.
    double lastRatio = 1.0, largestStep = 0.0, lowestRatio = 1.0;
    for (int i = 0; i < settled; ++i)
        if (std::abs(b.getSample(0, i)) > 1e-3f)
        {
            const double ratio = static_cast<double>(a.getSample(0, i)) / b.getSample(0, i);
            largestStep = std::max(largestStep, std::abs(ratio - lastRatio));
            lowestRatio = std::min(lowestRatio, ratio);
            lastRatio = ratio;
        }
    EXPECT_LT(lowestRatio, 0.7) << "matched, Width 15 is turned down";
    EXPECT_LT(largestStep, 2e-3);
}

TEST(MatchLoudness, FollowsATurnedKnobWithinASecond)
{
    // Six seconds at Width 0, then Width 15 (six times the loudness, unmatched) for six more.
    const auto input = mixLike(7);
    VelmoraAudioProcessor processor;
    processor.prepareToPlay(rate, 512);
    setParam(processor, ParamIds::widthEqSwitch, 0.0f);
    setParam(processor, ParamIds::matchLoudness, 1.0f);
    processor.reset();
    auto output = input;
    const int half = output.getNumSamples() / 2;
    juce::AudioBuffer<float> before(output.getArrayOfWritePointers(), 2, 0, half);
    juce::AudioBuffer<float> after(output.getArrayOfWritePointers(), 2, half, half);
    processInBlocks(processor, before, {512});
    setParam(processor, ParamIds::width, 15.0f);
    processInBlocks(processor, after, {512});

    // From 1.5 s after the turn, the output is as loud as the input again; the five seconds
    // from before the turn would still hold it several dB too loud here.
    auto stretch = [&](const juce::AudioBuffer<float>& signal, double from, double to) {
        const int start = half + static_cast<int>(from * rate), length = static_cast<int>((to - from) * rate);
        juce::AudioBuffer<float> part(2, length);
        for (int c = 0; c < 2; ++c)
            part.copyFrom(c, 0, signal, c, start, length);
        return integratedLufs(part);
    };
    for (const auto& [from, to] : {std::pair{1.5, 3.0}, std::pair{3.0, 6.0}})
    {
        const double difference = stretch(output, from, to) - stretch(input, from, to);
        std::printf("%.1f to %.1f s after the turn: %+5.2f LU\n", from, to, difference);
        EXPECT_LT(std::abs(difference), 1.0) << from << " to " << to << " s after the turn";
    }
}

TEST(MatchLoudness, TheMatcherFindsTheGainAndHoldsItThroughSilence)
{
    analysis::LoudnessMatch match;
    match.prepare(rate);
    auto source = makeNoise(2, static_cast<int>(2.0 * rate), 0.3f, 9);
    auto made = source;
    made.applyGain(0.5f); // 6.02 dB quieter
    match.process(source.getArrayOfReadPointers(), 2, 1.0, made.getArrayOfWritePointers(), 2, made.getNumSamples(),
                  true);
    EXPECT_NEAR(match.gainDb(), 6.0206, 0.01);
    // The source's own gain counts: 6 dB more source wants 6 dB more (once the window holds
    // nothing else).
    auto more = makeNoise(2, static_cast<int>(6.0 * rate), 0.3f, 10), moreMade = more;
    moreMade.applyGain(0.5f);
    match.process(more.getArrayOfReadPointers(), 2, 2.0, moreMade.getArrayOfWritePointers(), 2,
                  moreMade.getNumSamples(), true);
    EXPECT_NEAR(match.gainDb(), 12.0, 0.05);
    // Silence tells nothing: the gain holds.
    juce::AudioBuffer<float> silence(2, static_cast<int>(4.0 * rate));
    silence.clear();
    auto silentMade = silence;
    match.process(silence.getArrayOfReadPointers(), 2, 1.0, silentMade.getArrayOfWritePointers(), 2,
                  silentMade.getNumSamples(), true);
    EXPECT_NEAR(match.gainDb(), 12.0, 0.05);
    // Off: back to exactly 1 within 300 ms (the next step, then its glide).
    juce::AudioBuffer<float> briefly(2, static_cast<int>(0.3 * rate));
    briefly.clear();
    match.process(briefly.getArrayOfReadPointers(), 2, 1.0, briefly.getArrayOfWritePointers(), 2,
                  briefly.getNumSamples(), false);
    EXPECT_EQ(match.gainDb(), 0.0);
}

// A piece whose arrangement changes, as the Debian recordings do at Width 15: a part the widening
// makes louder by some amount, then a part 4 dB louder that it makes louder by more (a wide
// section entering). Read as a whole, the piece comes out at the input's loudness: in its first
// seconds the matcher must not hold the intro's gain against what follows, and later on it must
// not take its five seconds' memory to follow (each case as one recording measured it).
TEST(MatchLoudness, FollowsAChangeOfArrangement)
{
    struct Case
    {
        double change, length, beforeDb, afterDb; // seconds; dB the processing adds
    };
    for (const auto& piece : {Case{2.2, 4.0, 2.5, 5.5}, Case{9.6, 17.0, 1.5, 5.0}})
        for (const int block : {64, 512, 1000})
        {
            SCOPED_TRACE(testing::Message() << "change at " << piece.change << " s, blocks of " << block);
            const int length = static_cast<int>(piece.length * rate), change = static_cast<int>(piece.change * rate);
            auto source = makeNoise(2, length, 0.1f, 31);
            for (int c = 0; c < 2; ++c)
                source.applyGain(c, change, length - change, juce::Decibels::decibelsToGain(4.0f));
            auto made = source;
            for (int c = 0; c < 2; ++c)
            {
                made.applyGain(c, 0, change, juce::Decibels::decibelsToGain(static_cast<float>(piece.beforeDb)));
                made.applyGain(c, change, length - change,
                               juce::Decibels::decibelsToGain(static_cast<float>(piece.afterDb)));
            }
            analysis::LoudnessMatch match;
            match.prepare(rate);
            for (int start = 0; start < length; start += block)
            {
                const int count = std::min(block, length - start);
                const float* from[] = {source.getReadPointer(0, start), source.getReadPointer(1, start)};
                float* to[] = {made.getWritePointer(0, start), made.getWritePointer(1, start)};
                match.process(from, 2, 1.0, to, 2, count, true);
            }
            EXPECT_NEAR(integratedLufs(made), integratedLufs(source), 0.5);
            EXPECT_NEAR(match.gainDb(), -piece.afterDb, 0.1); // it ends at the new part's gain
        }
}

TEST(MatchLoudness, IsSavedAndOlderStatesLoadWithItOff)
{
    VelmoraAudioProcessor on;
    setParam(on, ParamIds::matchLoudness, 1.0f);
    juce::MemoryBlock blob;
    on.getStateInformation(blob);
    VelmoraAudioProcessor restored;
    restored.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    EXPECT_EQ(getParam(restored, ParamIds::matchLoudness), 1.0f);

    // A project saved before the parameter existed names the seven others only.
    VelmoraAudioProcessor older;
    const auto oldBlob = rawBlobOf("<APVT><PARAM id=\"Width\" value=\"9.0\"/><PARAM id=\"Bypass\" value=\"0.0\"/></APVT>");
    older.setStateInformation(oldBlob.getData(), static_cast<int>(oldBlob.getSize()));
    EXPECT_EQ(getParam(older, ParamIds::width), 9.0f);
    EXPECT_EQ(getParam(older, ParamIds::matchLoudness), 0.0f);
}
} // namespace

// One sample that is not a number must not stop the matching for the rest of the instance's life
// (it stayed in the K-weighting filters, and the gain froze 10 dB off): 5 s after it the output
// is as loud as that of the clean input; a transport reset clears the filters too.
TEST(MatchLoudness, OneNonFiniteInputSampleDoesNotStopIt)
{
    const auto clean = mixLike(5);
    const int atHalfSecond = static_cast<int>(0.5 * rate), fiveSecondsLater = static_cast<int>(5.5 * rate);
    auto tail = [&](const juce::AudioBuffer<float>& signal)
    {
        juce::AudioBuffer<float> part(2, signal.getNumSamples() - fiveSecondsLater);
        for (int c = 0; c < 2; ++c)
            part.copyFrom(c, 0, signal, c, fiveSecondsLater, part.getNumSamples());
        return integratedLufs(part);
    };
    for (const float width : {-15.0f, 10.0f})
        for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        {
            SCOPED_TRACE(testing::Message() << "Width " << width << ", " << bad << " at 0.5 s");
            auto damaged = clean;
            damaged.setSample(0, atHalfSecond, bad);
            const double difference = tail(processed(damaged, width, 3.0f, false, true)) -
                                      tail(processed(clean, width, 3.0f, false, true));
            EXPECT_LE(std::abs(difference), 0.5);
        }

    // The matcher itself: a bad sample in its source, then a 1 kHz tone the processing doubles.
    analysis::LoudnessMatch match;
    match.prepare(rate);
    std::vector<float> tone(4800), left(4800), right(4800), outLeft(4800), outRight(4800);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.1f * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate));
    const float* source[] = {left.data(), right.data()};
    float* out[] = {outLeft.data(), outRight.data()};
    for (int step = 0; step < 30; ++step)
    {
        left = right = tone;
        if (step == 0)
            left[10] = std::numeric_limits<float>::quiet_NaN();
        for (size_t i = 0; i < tone.size(); ++i)
            outLeft[i] = outRight[i] = 2.0f * tone[i];
        match.process(source, 2, 1.0, out, 2, 4800, true);
    }
    EXPECT_NEAR(match.gainDb(), -6.02, 0.1);
}
