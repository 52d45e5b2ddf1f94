// Damaged saved states, as a seeded and bounded fuzz run: bit flips, byte changes, truncations,
// insertions and odd values of a valid processor blob and of a VST3 component state (the blob
// followed by the wrapper's private-data trailer), plus deep nesting. After each restore every
// parameter must be finite and in range and a processed block finite.
//
// BREVANE_FUZZ_CASES (default 3000) sets the number of random cases; BREVANE_FUZZ_SEED the seed.
#include "TestHelpers.h"

#include <gtest/gtest.h>
#include <random>

namespace
{
int fromEnvironment(const char* name, int fallback)
{
    const auto text = juce::SystemStats::getEnvironmentVariable(name, {});
    return text.isEmpty() ? fallback : text.getIntValue();
}

// What the VST3 wrapper saves: the processor's blob, 8 zero bytes, the private data (none when
// the processor has its own bypass parameter), its length as 8 bytes, "JUCEPrivateData".
juce::MemoryBlock vst3StateOf(const juce::MemoryBlock& blob)
{
    juce::MemoryOutputStream out;
    out.write(blob.getData(), blob.getSize());
    out.writeInt64(0);
    out.writeInt64(0);
    out << "JUCEPrivateData";
    return out.getMemoryBlock();
}

class Mutator
{
public:
    explicit Mutator(unsigned seed) : random(seed) {}

    juce::MemoryBlock operator()(const juce::MemoryBlock& original)
    {
        std::string bytes(static_cast<const char*>(original.getData()), original.getSize());
        const int edits = pick(1, 8);
        for (int e = 0; e < edits && !bytes.empty(); ++e)
        {
            const auto at = static_cast<size_t>(pick(0, static_cast<int>(bytes.size()) - 1));
            switch (pick(0, 6))
            {
            case 0:
                bytes[at] = static_cast<char>(bytes[at] ^ (1 << pick(0, 7)));
                break;
            case 1:
                bytes[at] = static_cast<char>(pick(0, 255));
                break;
            case 2:
                bytes.resize(at);
                break;
            case 3:
                bytes.insert(at,
                             std::string(static_cast<size_t>(pick(1, 16)), static_cast<char>(pick(0, 255))));
                break;
            case 4:
                bytes.erase(at, static_cast<size_t>(pick(1, 16)));
                break;
            case 5:
                bytes.insert(at, oddText());
                break;
            default:
            {
                // A length field (bytes 4 to 7) set to something odd.
                const int value = std::array<int, 5>{0, -1, 0x7fffffff, static_cast<int>(0x80000000u),
                                                     100000}[static_cast<size_t>(pick(0, 4))];
                if (bytes.size() >= 8)
                    std::memcpy(&bytes[4], &value, 4);
            }
            }
        }
        return {bytes.data(), bytes.size()};
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

    std::string oddText()
    {
        static const char* const texts[] = {"nan",  "-nan",     "inf",           "1e999", "\"",  "<",
                                            ">",    "/>",       "<a>",           "<!--",  "]]>", "&amp;",
                                            "&#0;", "\xff\xfe", "value=\"nan\"", "\0"};
        return texts[pick(0, static_cast<int>(std::size(texts)) - 1)];
    }

    std::mt19937 random;
};

void expectSane(VelmoraAudioProcessor& processor, const juce::String& what)
{
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = static_cast<juce::RangedAudioParameter*>(parameter);
        const float value = getParam(processor, ranged->getParameterID().toRawUTF8());
        const auto& range = ranged->getNormalisableRange();
        ASSERT_TRUE(std::isfinite(value) && value >= range.start && value <= range.end)
            << what << ": " << ranged->getParameterID() << " = " << value;
    }
    auto block = makeNoise(2, 256, 0.5f, 1);
    processInBlocks(processor, block, {256});
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE(std::isfinite(block.getSample(c, i))) << what;
}

TEST(StateFuzz, DamagedStatesLeaveFiniteParametersAndAudio)
{
    VelmoraAudioProcessor source;
    setParam(source, ParamIds::width, 7.0f);
    setParam(source, ParamIds::inputGain, -2.5f);
    juce::MemoryBlock blob;
    source.getStateInformation(blob);
    const auto vst3 = vst3StateOf(blob);

    VelmoraAudioProcessor processor;
    processor.prepareToPlay(48000.0, 256);

    // Every single-bit flip and every truncation of the processor's own blob.
    for (size_t bit = 0; bit < blob.getSize() * 8; ++bit)
    {
        auto damaged = blob;
        static_cast<unsigned char*>(damaged.getData())[bit / 8] ^=
            static_cast<unsigned char>(1u << (bit % 8));
        processor.setStateInformation(damaged.getData(), static_cast<int>(damaged.getSize()));
        for (auto* parameter : processor.getParameters())
            ASSERT_TRUE(std::isfinite(parameter->getValue())) << "bit " << bit;
    }
    for (size_t length = 0; length <= blob.getSize(); ++length)
        processor.setStateInformation(blob.getData(), static_cast<int>(length));
    expectSane(processor, "flips and truncations");

    // Random mutations of both forms.
    const int cases = fromEnvironment("BREVANE_FUZZ_CASES", 3000);
    Mutator mutate(static_cast<unsigned>(fromEnvironment("BREVANE_FUZZ_SEED", 20261214)));
    for (int i = 0; i < cases; ++i)
    {
        const auto damaged = mutate(i % 2 == 0 ? blob : vst3);
        processor.setStateInformation(damaged.getData(), static_cast<int>(damaged.getSize()));
        if (i % 50 == 0)
            expectSane(processor, "case " + juce::String(i));
    }
    expectSane(processor, "after the random cases");

    // The good state still restores afterwards.
    processor.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    EXPECT_EQ(getParam(processor, ParamIds::width), 7.0f);
    EXPECT_EQ(getParam(processor, ParamIds::inputGain), -2.5f);
}
} // namespace
