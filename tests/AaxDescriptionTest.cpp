/*
 * Checks what aax::describe fills in for the plug-in: identity, components, parameters and state
 * chunk. Where success is expected, a test asserts the 0 return before it reads a field, so a
 * failed call ends the test there. One overload takes only the description; the other also takes a
 * processor, which lets a test set a parameter or refuse every layout first.
 */
#include "AaxDescription.h"
#include "PluginProcessor.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
TEST(AaxDescription, IdentityNamesVersionAndCategory)
{
    aax::EffectDescription d;
    ASSERT_EQ(aax::describe(d), 0);
    EXPECT_EQ(d.effectId, "com.Kestrune.Brevane");
    EXPECT_EQ(d.manufacturerName, "Kestrune");
    EXPECT_EQ(d.packageNames, juce::StringArray({"Brevane", "Brevane"}));
    EXPECT_EQ(d.packageVersion, 0x10000u);
    EXPECT_EQ(d.effectNames, juce::StringArray({"Brevane"}));
    EXPECT_EQ(d.category, 512);
    // The latency is turned into seconds at 48 kHz, then the ring-out is added: 480 samples would
    // give 0.010 + 0.025 = 0.035 s.
    EXPECT_DOUBLE_EQ(d.tailSeconds, d.latencySamples / 48000.0 + VelmoraAudioProcessor::ringOutSeconds);
    EXPECT_GT(d.latencySamples, 0);
}

TEST(AaxDescription, ExactlyTheMonoAndStereoComponents)
{
    EXPECT_EQ(aax::stemFormats().size(), 18u);
    aax::EffectDescription d;
    ASSERT_EQ(aax::describe(d), 0);
    // Asserted, not expected: the loop below indexes both components.
    ASSERT_EQ(d.components.size(), 2u);
    struct Expected
    {
        const char* stem;
        const char* native;
        const char* audioSuite;
    };
    const Expected expected[] = {{"Mono", "jcbb", "jybb"}, {"Stereo", "jccc", "jycc"}};
    for (size_t i = 0; i < 2; ++i)
    {
        const auto& c = d.components[i];
        EXPECT_EQ(c.inputStem, expected[i].stem);
        EXPECT_EQ(c.outputStem, expected[i].stem);
        EXPECT_EQ(aax::fourCharString(c.nativeTypeId), expected[i].native);
        EXPECT_EQ(aax::fourCharString(c.audioSuiteTypeId), expected[i].audioSuite);
        EXPECT_EQ(aax::fourCharString(c.manufacturerId), "Kstn");
        EXPECT_EQ(aax::fourCharString(c.productId), "Kbrv");
        EXPECT_TRUE(c.canBypass);
        EXPECT_TRUE(c.multiMono);
        EXPECT_FALSE(c.hasMidi);
        EXPECT_FALSE(c.hasSideChain);
        EXPECT_EQ(c.meterTaps, 0);
    }
    // The first character lands in the highest byte: K is 0x4b, s 0x73, t 0x74, n 0x6e.
    EXPECT_EQ(aax::fourCharCode("Kstn"), 0x4b73746eu);
}

TEST(AaxDescription, EightParametersInIndexOrderWithBypassAsTheHostBypass)
{
    aax::EffectDescription d;
    ASSERT_EQ(aax::describe(d), 0);
    const char* ids[] = {"Input Gain",      "Output Gain",    "Width",  "Width EQ",
                         "Width EQ Switch", "IO Link Switch", "Bypass", "Match Loudness"};
    ASSERT_EQ(d.parameters.size(), 8u);
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(d.parameters[i].index, static_cast<int>(i));
        EXPECT_EQ(d.parameters[i].id, ids[i]);
        // True at index 6 alone, the place of "Bypass" in ids; the index is printed because a bare
        // true/false mismatch would not tell which parameter failed.
        EXPECT_EQ(d.parameters[i].hostBypass, i == 6) << i;
    }
    EXPECT_EQ(d.parameters[6].name, "Bypass");
}

TEST(AaxDescription, ChunkIsTheStateBlob)
{
    VelmoraAudioProcessor processor;
    // Set before describe runs, so the chunk has to carry this value.
    setParam(processor, ParamIds::width, 7.0f);
    aax::EffectDescription d;
    ASSERT_EQ(aax::describe(processor, d), 0);
    juce::MemoryBlock blob;
    processor.getStateInformation(blob);
    EXPECT_EQ(d.chunk, blob);
    // A second instance, so the 7 read back can only have come through the chunk.
    VelmoraAudioProcessor restored;
    restored.setStateInformation(d.chunk.getData(), static_cast<int>(d.chunk.getSize()));
    EXPECT_FLOAT_EQ(getParam(restored, ParamIds::width), 7.0f);
}

// A processor that accepts no layout at all: the host gets the null-object error.
class NoLayouts : public VelmoraAudioProcessor
{
public:
    bool isBusesLayoutSupported(const BusesLayout&) const override { return false; }
};

TEST(AaxDescription, NothingDescribedIsTheNullObjectError)
{
    NoLayouts processor;
    aax::EffectDescription d;
    EXPECT_EQ(aax::describe(processor, d), aax::nullObjectError);
    // On the error the list must also stay empty, with no half-described component left in it.
    EXPECT_TRUE(d.components.empty());
}
} // namespace
