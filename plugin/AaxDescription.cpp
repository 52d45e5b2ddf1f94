/*
 * Builds the AAX effect description from build macros and a live processor, and renders it as
 * JSON. describe offers the processor each ordered pair of stem formats and records a component
 * for each accepted pair, with type IDs computed from the two positions in the format list.
 * Parameters, state chunk, latency and tail are read after that, and only if some pair was
 * accepted. The overload without a processor creates one for the duration of the call, while
 * toJson works from the filled description alone.
 */
#include "AaxDescription.h"

// Configuration values that the build sets for the AAX binding; the fallbacks hold where a
// format's build leaves them unset.
#ifndef JucePlugin_AAXDisableAudioSuite
#define JucePlugin_AAXDisableAudioSuite 0
#endif

namespace aax
{
juce::String fourCharString(juce::uint32 code)
{
    // Takes the bytes from the most significant down, the reverse of fourCharCode: 0x6a636161
    // gives "jcaa".
    juce::String text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += static_cast<char>((code >> shift) & 0xff);
    return text;
}

const std::vector<StemFormat>& stemFormats()
{
    using Set = juce::AudioChannelSet;
    // The order is part of the type IDs, because describe passes each position plus one to the ID
    // functions. Inserting or moving an entry changes the IDs of the formats after it; appending
    // leaves the existing ones alone.
    static const std::vector<StemFormat> formats{
        {"Mono", Set::mono()},
        {"Stereo", Set::stereo()},
        {"LCR", Set::createLCR()},
        {"LCRS", Set::createLCRS()},
        {"Quad", Set::quadraphonic()},
        {"5.0", Set::create5point0()},
        {"5.1", Set::create5point1()},
        {"6.0", Set::create6point0()},
        {"6.1", Set::create6point1()},
        {"7.0 SDDS", Set::create7point0SDDS()},
        {"7.1 SDDS", Set::create7point1SDDS()},
        {"7.0 DTS", Set::create7point0()},
        {"7.1 DTS", Set::create7point1()},
        {"7.0.2", Set::create7point0point2()},
        {"7.1.2", Set::create7point1point2()},
        {"Ambi 1st order", Set::ambisonic(1)},
        {"Ambi 2nd order", Set::ambisonic(2)},
        {"Ambi 3rd order", Set::ambisonic(3)},
    };
    return formats;
}

juce::uint32 nativeTypeId(int inputIndex, int outputIndex) noexcept
{
    // The input index lands in the second lowest byte and the output index in the lowest. Mono to
    // stereo is 1 * 256 + 2 = 0x0102, which turns "jcaa" into "jcbc". With 18 formats the largest
    // sum is 0x6161 + 0x1212 = 0x7373, so no byte carries into the next.
    return fourCharCode("jcaa") + static_cast<juce::uint32>(inputIndex * 256 + outputIndex);
}

juce::uint32 audioSuiteTypeId(int inputIndex, int outputIndex) noexcept
{
    // Same arithmetic on another base, so the two IDs of one layout differ in their second
    // character: stereo to stereo is "jycc" here and "jccc" for the native type.
    return fourCharCode("jyaa") + static_cast<juce::uint32>(inputIndex * 256 + outputIndex);
}

int describe(juce::AudioProcessor& processor, EffectDescription& d)
{
    // Clearing first keeps a reused description from collecting the components and parameters of
    // an earlier call.
    d = {};
    d.effectId = JUCE_STRINGIFY(JucePlugin_AAXIdentifier);
    d.manufacturerName = JucePlugin_Manufacturer;
    d.packageNames = {JucePlugin_Desc, JucePlugin_Name};
    d.packageVersion = JucePlugin_VersionCode;
    // The three sources may hold the same text; each distinct name is kept once, in this order.
    d.effectNames.addIfNotAlreadyThere(JucePlugin_Name);
    d.effectNames.addIfNotAlreadyThere(JucePlugin_Desc);
    d.effectNames.addIfNotAlreadyThere(processor.getName());
    d.category = JucePlugin_AAXCategory;

    const auto& formats = stemFormats();
    // All 18 * 18 = 324 pairs are tried, the input varying slowest, which also fixes the order of
    // the components.
    for (size_t in = 0; in < formats.size(); ++in)
        for (size_t out = 0; out < formats.size(); ++out)
        {
            // The layout has exactly one bus on each side, and the processor's own check decides
            // whether it becomes a component.
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add(formats[in].channels);
            layout.outputBuses.add(formats[out].channels);
            if (!processor.checkBusesLayoutSupported(layout))
                continue;
            Component c;
            c.inputStem = formats[in].name;
            c.outputStem = formats[out].name;
            c.manufacturerId = JucePlugin_AAXManufacturerCode;
            c.productId = JucePlugin_AAXProductId;
            c.nativeTypeId = nativeTypeId(static_cast<int>(in) + 1, static_cast<int>(out) + 1);
            // Zero stands for no AudioSuite type when the build disables it.
            c.audioSuiteTypeId = JucePlugin_AAXDisableAudioSuite
                                     ? 0u
                                     : audioSuiteTypeId(static_cast<int>(in) + 1, static_cast<int>(out) + 1);
            // The macros say what is disabled, so they are negated here. MIDI, side chain and
            // meter taps keep the defaults of Component.
            c.canBypass = !JucePlugin_AAXDisableBypass;
            c.multiMono = !JucePlugin_AAXDisableMultiMono;
            d.components.push_back(c);
        }
    // On this early return the identity fields are already filled, but there are no parameters or
    // state, and the processor has not been prepared.
    if (d.components.empty())
        return nullObjectError;

    int index = 0;
    for (auto* parameter : processor.getParameters())
    {
        // Only ranged parameters are asked for an ID; another kind is still listed, with an empty
        // one, so the indices stay in step with the processor's parameter order.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        d.parameters.push_back({index++, ranged != nullptr ? ranged->getParameterID() : juce::String(),
                                parameter->getName(100), parameter == processor.getBypassParameter()});
    }
    // Only a processor without a bypass parameter of its own gets the host's master bypass added.
    if (processor.getBypassParameter() == nullptr)
        d.parameters.push_back({index, "MasterBypassID", "Master Bypass", true});

    processor.getStateInformation(d.chunk);
    // Latency can depend on the sample rate, so it is read after preparing. The state chunk above
    // is taken before that.
    processor.prepareToPlay(48000.0, 512);
    d.latencySamples = processor.getLatencySamples();
    d.tailSeconds = processor.getTailLengthSeconds();
    return 0;
}

int describe(EffectDescription& description)
{
    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    return describe(*processor, description);
}

juce::var toJson(const EffectDescription& d)
{
    // Each var shares ownership of its DynamicObject by reference count, so the raw pointers taken
    // from it below are valid as long as the var lives.
    auto object = [] { return juce::var(new juce::DynamicObject()); };
    // Widening the unsigned value to 64 bits cannot make it negative. No leading zeros are
    // written: 66051 becomes "0x10203".
    auto hex = [](juce::uint32 v) { return "0x" + juce::String::toHexString(static_cast<juce::int64>(v)); };
    auto result = object();
    auto* o = result.getDynamicObject();
    o->setProperty("effectId", d.effectId);
    o->setProperty("manufacturerName", d.manufacturerName);
    juce::Array<juce::var> packageNames, effectNames, components, parameters;
    for (const auto& n : d.packageNames)
        packageNames.add(n);
    for (const auto& n : d.effectNames)
        effectNames.add(n);
    // Setting a property copies the array into a var, so every array here has to be filled before
    // it is set.
    o->setProperty("packageNames", packageNames);
    o->setProperty("packageVersion", hex(d.packageVersion));
    o->setProperty("effectNames", effectNames);
    o->setProperty("category", d.category);
    for (const auto& c : d.components)
    {
        auto component = object();
        auto* co = component.getDynamicObject();
        co->setProperty("inputStem", c.inputStem);
        co->setProperty("outputStem", c.outputStem);
        co->setProperty("manufacturerId", fourCharString(c.manufacturerId));
        co->setProperty("productId", fourCharString(c.productId));
        co->setProperty("nativeTypeId", fourCharString(c.nativeTypeId));
        co->setProperty("audioSuiteTypeId", fourCharString(c.audioSuiteTypeId));
        co->setProperty("canBypass", c.canBypass);
        co->setProperty("multiMono", c.multiMono);
        co->setProperty("midi", c.hasMidi);
        co->setProperty("sideChain", c.hasSideChain);
        co->setProperty("meterTaps", c.meterTaps);
        components.add(component);
    }
    o->setProperty("components", components);
    for (const auto& p : d.parameters)
    {
        auto parameter = object();
        parameter.getDynamicObject()->setProperty("index", p.index);
        parameter.getDynamicObject()->setProperty("id", p.id);
        parameter.getDynamicObject()->setProperty("name", p.name);
        parameter.getDynamicObject()->setProperty("hostBypass", p.hostBypass);
        parameters.add(parameter);
    }
    o->setProperty("parameters", parameters);
    // This is JUCE's own text form, a byte count and a dot before the data, not standard Base64.
    // MemoryBlock::fromBase64Encoding reads it back.
    o->setProperty("chunk", d.chunk.toBase64Encoding());
    o->setProperty("chunkBytes", static_cast<int>(d.chunk.getSize()));
    o->setProperty("latencySamples", d.latencySamples);
    o->setProperty("tailSeconds", d.tailSeconds);
    return result;
}
} // namespace aax
