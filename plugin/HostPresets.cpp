#include "HostPresets.h"

#include "Parameters.h"

#include <cstring>

namespace hostpresets
{
namespace
{
// VST3 preset file layout: a 48-byte header ("VST3", version 1, the class ID as 32 ASCII hex
// digits, the offset of the chunk list), the chunks' data, then the chunk list ("List", the
// entry count, and per entry its four-letter ID, offset and size). Numbers little-endian.
constexpr int vst3HeaderSize = 48;
// A four-letter ID, a 64-bit offset and a 64-bit size: 20 bytes.
constexpr int vst3ListEntrySize = 4 + 8 + 8;

// The first lines of a preset's description: its URI, type, plug-in and label.
juce::String presetHead(const FactoryPreset& preset)
{
    // Ends in a semicolon, leaving the statement open: the caller has to add at least one more
    // predicate and the closing full stop. The preset's name is inserted unescaped.
    return "<" + lv2PresetUri(preset) + ">\n\ta pset:Preset ;\n\tlv2:appliesTo <" + pluginUri +
           "> ;\n\trdfs:label \"" + preset.name + "\" ;\n";
}

} // namespace

juce::MemoryBlock presetState(const FactoryPreset& preset)
{
    // Has the shape of a saved parameter tree: one PARAM child per parameter with its ID and
    // value. Values are in the parameter's own units, not normalised, so an output gain of -0.5 dB
    // is stored as -0.5; switches are 1 or 0. The preset's id and name are not part of the state.
    juce::XmlElement tree(parameterTreeType.toString());
    auto add = [&tree](const char* id, float value)
    {
        auto* parameter = tree.createNewChildElement("PARAM");
        parameter->setAttribute("id", id);
        parameter->setAttribute("value", value);
    };
    add(ParamIds::inputGain, preset.inputGain);
    add(ParamIds::outputGain, preset.outputGain);
    add(ParamIds::width, preset.width);
    add(ParamIds::widthEq, preset.widthEq);
    add(ParamIds::widthEqSwitch, preset.widthEqSwitch ? 1.0f : 0.0f);
    add(ParamIds::ioLinkSwitch, preset.ioLink ? 1.0f : 0.0f);
    juce::MemoryBlock blob;
    // Wraps the XML in JUCE's binary framing, which getXmlFromBinary expects when a state is
    // restored.
    juce::AudioProcessor::copyXmlToBinary(tree, blob);
    return blob;
}

juce::String vst3ComponentClassId()
{
    // Padding keeps a code with leading zero digits at eight characters. The 16 fixed digits and
    // two codes then make exactly the 32 that the preset header holds, and upper case matters
    // because the reader compares case-sensitively.
    auto hexOf = [](juce::uint32 code) { return juce::String::toHexString(code).paddedLeft('0', 8).toUpperCase(); };
    return "ABCDEF01" "9182FAEB" + hexOf(JucePlugin_ManufacturerCode) + hexOf(JucePlugin_PluginCode);
}

juce::String vst3PresetFileName(const FactoryPreset& preset)
{
    return juce::String(preset.name) + ".vstpreset";
}

juce::MemoryBlock vst3PresetFile(const FactoryPreset& preset, const juce::String& classId)
{
    // The header is 4 + 4 + 32 + 8 = 48 bytes, so the state starts at offset 48. For a state of
    // 300 bytes the list starts at 348 and the file ends at 348 + 8 + 20 = 376. classId must be at
    // least 32 bytes long, since that many are copied from it.
    const auto state = presetState(preset);
    juce::MemoryOutputStream out;
    out.write("VST3", 4);
    out.writeInt(1);
    out.write(classId.toRawUTF8(), 32);
    out.writeInt64(vst3HeaderSize + static_cast<juce::int64>(state.getSize()));
    out.write(state.getData(), state.getSize());
    out.write("List", 4);
    out.writeInt(1);
    out.write("Comp", 4);
    out.writeInt64(vst3HeaderSize);
    out.writeInt64(static_cast<juce::int64>(state.getSize()));
    return out.getMemoryBlock();
}

std::optional<juce::MemoryBlock> vst3PresetComponentState(const juce::MemoryBlock& file, const juce::String& classId)
{
    const auto* bytes = static_cast<const char*>(file.getData());
    const auto size = static_cast<juce::int64>(file.getSize());
    // The size is tested first because the comparisons read from the header. A preset for another
    // class ID is refused here.
    if (size < vst3HeaderSize || std::memcmp(bytes, "VST3", 4) != 0 ||
        juce::String(bytes + 8, 32) != classId)
        return std::nullopt;
    // The stream reads the caller's block without copying it.
    juce::MemoryInputStream in(file, false);
    // Skips the magic, version and class ID, 4 + 4 + 32 bytes, to reach the list offset.
    in.setPosition(40);
    const auto listOffset = in.readInt64();
    // The list needs at least 8 bytes, for its ID and its entry count.
    if (listOffset < vst3HeaderSize || listOffset + 8 > size)
        return std::nullopt;
    in.setPosition(listOffset);
    char id[4];
    if (in.read(id, 4) != 4 || std::memcmp(id, "List", 4) != 0)
        return std::nullopt;
    const int entries = in.readInt();
    // The count comes from the file, so the loop also stops when less than one whole entry
    // remains; a negative count runs no pass.
    for (int i = 0; i < entries && in.getNumBytesRemaining() >= vst3ListEntrySize; ++i)
    {
        in.read(id, 4);
        const auto offset = in.readInt64();
        const auto length = in.readInt64();
        // The data must lie between the header and the list. A 300-byte state at offset 48 ends at
        // 348, exactly where its list starts, and is accepted. Entries of other kinds or outside
        // that range are skipped, and the first match is returned as a copy.
        if (std::memcmp(id, "Comp", 4) == 0 && offset >= vst3HeaderSize && length >= 0 &&
            offset + length <= listOffset)
            return juce::MemoryBlock(bytes + offset, static_cast<size_t>(length));
    }
    return std::nullopt;
}

juce::String lv2PresetUri(const FactoryPreset& preset)
{
    // Both the manifest and the presets document name a preset by this URI, which is how a host
    // connects the two. Preset 2 ends in ":preset2".
    return juce::String(pluginUri) + ":preset" + juce::String(preset.id);
}

juce::String lv2PortSymbol(const juce::String& parameterId)
{
    // Lower-cases the ID and replaces everything but ASCII letters and digits by an underscore, so
    // "Width EQ" would give "width_eq". The result has to equal the symbol in the framework's port
    // description, or presets and mendLv2Dsp miss the port. The limit of 128 is needed because
    // isLetterOrDigit also accepts letters beyond ASCII.
    juce::String symbol;
    for (const auto c : parameterId.toLowerCase())
        symbol << (juce::CharacterFunctions::isLetterOrDigit(c) && c < 128 ? juce::String::charToString(c)
                                                                           : juce::String("_"));
    return symbol;
}

juce::String lv2PresetsTurtle()
{
    juce::String out;
    out << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n";
    for (const auto& preset : factoryPresets)
    {
        const std::pair<const char*, float> values[] = {{ParamIds::inputGain, preset.inputGain},
                                                         {ParamIds::outputGain, preset.outputGain},
                                                         {ParamIds::ioLinkSwitch, preset.ioLink ? 1.0f : 0.0f},
                                                         {ParamIds::width, preset.width},
                                                         {ParamIds::widthEq, preset.widthEq},
                                                         {ParamIds::widthEqSwitch, preset.widthEqSwitch ? 1.0f : 0.0f}};
        // The ports form one comma-separated list of bracketed nodes: the first follows the
        // predicate directly, the others start with a comma. Values are written with two decimals,
        // -0.5 as -0.50, so anything finer would be rounded.
        out << "\n" << presetHead(preset) << "\tlv2:port";
        for (size_t i = 0; i < std::size(values); ++i)
            out << (i == 0 ? " [\n" : " , [\n") << "\t\tlv2:symbol \"" << lv2PortSymbol(values[i].first)
                << "\" ;\n\t\tpset:value " << juce::String(values[i].second, 2) << "\n\t]";
        out << " .\n";
    }
    return out;
}

} // namespace hostpresets
