/*
 * Checks the processor's saved state from both sides: the exact bytes it writes, and what it does
 * with good, partial, out-of-range and unusable ones. Most tests move some parameters off their
 * defaults, restore a blob and compare the values read back. The blobs come from a real save or
 * are put together by hand from an XML tree and a header, so a single part can be spoiled while
 * the rest stays valid.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
constexpr juce::uint32 stateMagic = 0x21324356; // "VC2!" little-endian

juce::MemoryBlock saveState(VelmoraAudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation(blob);
    return blob;
}

// A blob in the saved layout: magic, 32-bit length, text, one zero byte.
juce::MemoryBlock makeBlob(const juce::String& text, juce::uint32 magic = stateMagic, int lengthField = -1)
{
    juce::MemoryOutputStream out;
    out.writeInt(static_cast<int>(magic));
    out.writeInt(lengthField >= 0 ? lengthField : static_cast<int>(text.getNumBytesAsUTF8()));
    out.write(text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte(0);
    return out.getMemoryBlock();
}

// The XML declaration is followed by a space, not a line break. The layout test compares whole
// strings with this result, so the spacing matters.
juce::String paramTree(const juce::String& children, const juce::String& root = "APVT")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + root + ">" + children + "</" + root + ">";
}

// The literal vectors in the tests depend on this order: input gain, output gain, width, width EQ,
// EQ switch, link switch, bypass.
std::vector<float> allValues(VelmoraAudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* id : {ParamIds::inputGain, ParamIds::outputGain, ParamIds::width, ParamIds::widthEq,
                     ParamIds::widthEqSwitch, ParamIds::ioLinkSwitch, ParamIds::bypass})
        values.push_back(getParam(processor, id));
    return values;
}

TEST(State, BlobIsTheHeaderedSingleLineParameterTree)
{
    VelmoraAudioProcessor processor;
    setParam(processor, ParamIds::width, 7.0f);
    const auto blob = saveState(processor);
    const auto* bytes = static_cast<const unsigned char*>(blob.getData());

    // Stops here on a short blob, as the reads below index into it and size - 9 would wrap around.
    ASSERT_GT(blob.getSize(), 9u);
    EXPECT_EQ(juce::String(reinterpret_cast<const char*>(bytes), 4), "VC2!");
    const auto length = juce::ByteOrder::littleEndianInt(bytes + 4);
    // 9 is 4 bytes of magic, 4 of length and the closing zero.
    EXPECT_EQ(length, blob.getSize() - 9);
    EXPECT_EQ(bytes[blob.getSize() - 1], 0);

    const juce::String text(juce::CharPointer_UTF8(reinterpret_cast<const char*>(bytes + 8)), length);
    EXPECT_FALSE(text.containsChar('\n'));
    // Parameters left at their defaults are written too, sorted by id, with capitals before small
    // letters ("IO" before "Input").
    EXPECT_EQ(text,
              paramTree("<PARAM id=\"Bypass\" value=\"0.0\"/><PARAM id=\"IO Link Switch\" value=\"0.0\"/>"
                        "<PARAM id=\"Input Gain\" value=\"0.0\"/><PARAM id=\"Match Loudness\" value=\"0.0\"/>"
                        "<PARAM id=\"Output Gain\" value=\"0.0\"/>"
                        "<PARAM id=\"Width\" value=\"7.0\"/><PARAM id=\"Width EQ\" value=\"3.0\"/>"
                        "<PARAM id=\"Width EQ Switch\" value=\"1.0\"/>"));
}

TEST(State, RoundTripsIntoAFreshInstance)
{
    VelmoraAudioProcessor defaults;
    VelmoraAudioProcessor restoredDefaults;
    // Moved off its default so that a restore that did nothing would show.
    setParam(restoredDefaults, ParamIds::width, -4.0f);
    const auto defaultBlob = saveState(defaults);
    restoredDefaults.setStateInformation(defaultBlob.getData(), static_cast<int>(defaultBlob.getSize()));
    EXPECT_EQ(allValues(restoredDefaults), (std::vector<float>{0.0f, 0.0f, 0.0f, 3.0f, 1.0f, 0.0f, 0.0f}));

    // All seven values differ from the defaults checked above, so one that failed to restore can't
    // pass unnoticed.
    VelmoraAudioProcessor source;
    setParam(source, ParamIds::inputGain, 7.0f);
    setParam(source, ParamIds::outputGain, -7.0f);
    setParam(source, ParamIds::width, 7.0f);
    setParam(source, ParamIds::widthEq, 1.3f);
    setParam(source, ParamIds::widthEqSwitch, 0.0f);
    setParam(source, ParamIds::ioLinkSwitch, 1.0f);
    setParam(source, ParamIds::bypass, 1.0f);
    const auto blob = saveState(source);
    VelmoraAudioProcessor target;
    target.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    EXPECT_EQ(allValues(target), allValues(source));
    // Literal values as well, since comparing source with target alone would also pass if setParam
    // had changed neither.
    EXPECT_FLOAT_EQ(getParam(target, ParamIds::width), 7.0f);
    EXPECT_FLOAT_EQ(getParam(target, ParamIds::bypass), 1.0f);
}

struct BadBlob
{
    const char* what;
    juce::MemoryBlock blob;
};

// The cut at 60 characters falls inside the id, after "Widt"; makeBlob counts the shortened text,
// so the header still fits and only the XML is broken.
TEST(State, UnusableBlobsChangeNothing)
{
    const auto good = paramTree("<PARAM id=\"Width\" value=\"5.0\"/>");
    const auto goodBlob = makeBlob(good);
    const BadBlob cases[] = {
        {"empty", {}},
        {"eight bytes", juce::MemoryBlock(goodBlob.getData(), 8)},
        {"wrong magic", makeBlob(good, 0x21324357)},
        {"zero length", makeBlob(good, stateMagic, 0)},
        {"wrong root", makeBlob(paramTree("<PARAM id=\"Width\" value=\"5.0\"/>", "STATE"))},
        {"not XML", makeBlob("Width = 5")},
        {"truncated XML", makeBlob(good.substring(0, 60))},
    };
    for (const auto& c : cases)
    {
        VelmoraAudioProcessor processor;
        // Neither the default 0 nor the 5 in the blobs, so both a reset and an applied value would
        // be noticed.
        setParam(processor, ParamIds::width, -2.0f);
        const auto before = allValues(processor);
        processor.setStateInformation(c.blob.getData(), static_cast<int>(c.blob.getSize()));
        EXPECT_EQ(allValues(processor), before) << c.what;
    }
}

TEST(State, PartialTreeChangesOnlyTheNamedParameters)
{
    VelmoraAudioProcessor processor;
    setParam(processor, ParamIds::inputGain, 4.0f);
    setParam(processor, ParamIds::bypass, 1.0f);
    const auto blob =
        makeBlob(paramTree("<PARAM id=\"Width\" value=\"-6.0\"/><PARAM id=\"Unknown\" value=\"3\"/>"));
    processor.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    // Input gain 4 and bypass 1 survive because ids missing from the tree keep their current
    // values instead of going back to defaults; the unknown id is ignored.
    EXPECT_EQ(allValues(processor), (std::vector<float>{4.0f, 0.0f, -6.0f, 3.0f, 1.0f, 0.0f, 1.0f}));
}

TEST(State, OutOfRangeValuesAreClampedAndSnapped)
{
    VelmoraAudioProcessor processor;
    const auto blob =
        makeBlob(paramTree("<PARAM id=\"Width EQ\" value=\"9\"/><PARAM id=\"Width\" value=\"-40\"/>"
                           "<PARAM id=\"Input Gain\" value=\"3.456\"/>"));
    processor.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    EXPECT_FLOAT_EQ(getParam(processor, ParamIds::widthEq), 4.0f);
    EXPECT_FLOAT_EQ(getParam(processor, ParamIds::width), -15.0f);
    // 3.456 lies inside the range and is rounded to the nearest hundredth.
    EXPECT_NEAR(getParam(processor, ParamIds::inputGain), 3.46f, 1.0e-5f);
}

// The header claims 100000 bytes, far more than the blob holds, yet the width is still restored.
TEST(State, LengthFieldBeyondTheDataReadsWhatIsThere)
{
    VelmoraAudioProcessor processor;
    auto blob = makeBlob(paramTree("<PARAM id=\"Width\" value=\"2.5\"/>"), stateMagic, 100000);
    processor.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    EXPECT_FLOAT_EQ(getParam(processor, ParamIds::width), 2.5f);
}
} // namespace
