// The effect description an AAX host receives when it asks the module to describe itself. The
// AAX platform is not part of this build, so this small layer produces the same description from
// the plug-in's configuration values and one temporarily constructed processor: identity, names,
// version, category, one component per accepted mono/stereo layout with its type IDs, the
// parameters (the processor's bypass parameter doubling as the host's), the state chunk, latency and tail.
// brevane-describe prints it as JSON; the tests check it field by field.
#pragma once

#include <array>
#include <juce_audio_processors/juce_audio_processors.h>
#include <vector>

namespace aax
{
// Returned when the collection describes no effect.
inline constexpr int nullObjectError = -20004;

// A four-character code as a 32-bit type ID, the first character in the most significant byte.
constexpr juce::uint32 fourCharCode(const char (&code)[5]) noexcept
{
    return (static_cast<juce::uint32>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<juce::uint32>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<juce::uint32>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<juce::uint32>(static_cast<unsigned char>(code[3]));
}

juce::String fourCharString(juce::uint32 code);

// The 18 stem formats a host offers on each side, from mono to third-order ambisonics. A
// format's index for type IDs is its position in this list plus one (mono 1, stereo 2).
struct StemFormat
{
    const char* name;
    juce::AudioChannelSet channels;
};
const std::vector<StemFormat>& stemFormats();

struct Component
{
    juce::String inputStem, outputStem;
    juce::uint32 manufacturerId = 0, productId = 0;
    juce::uint32 nativeTypeId = 0, audioSuiteTypeId = 0;
    bool canBypass = true;
    bool multiMono = true;
    bool hasMidi = false;
    bool hasSideChain = false;
    int meterTaps = 0;
};

struct Parameter
{
    int index = 0;
    juce::String id, name;
    bool hostBypass = false; // the parameter the host's own bypass switches
};

struct EffectDescription
{
    juce::String effectId;
    juce::String manufacturerName;
    juce::StringArray packageNames;
    juce::uint32 packageVersion = 0;
    juce::StringArray effectNames;
    int category = 0;
    std::vector<Component> components;
    std::vector<Parameter> parameters;
    juce::MemoryBlock chunk;
    int latencySamples = 0;
    double tailSeconds = 0.0;
};

// Type IDs by the framework's default rule: base "jcaa" (native) or "jyaa" (AudioSuite) plus
// input index x 256 + output index.
juce::uint32 nativeTypeId(int inputIndex, int outputIndex) noexcept;
juce::uint32 audioSuiteTypeId(int inputIndex, int outputIndex) noexcept;

// Fills `description` from the configuration and the given processor (which is left as the
// host would find it: prepared at 48 kHz). Returns 0, or nullObjectError when no layout is
// accepted and nothing is described.
int describe(juce::AudioProcessor& processor, EffectDescription& description);

// The same from a processor made with createPluginFilter and destroyed afterwards.
int describe(EffectDescription& description);

juce::var toJson(const EffectDescription& description);
} // namespace aax
