/*
 * Turns the factory presets into the forms hosts read: a plug-in state, a VST3 preset file around
 * that state, and LV2 Turtle. It also edits the LV2 text the framework generates, so that the
 * manifest, plug-in and UI descriptions agree with these presets and with the texts held here. The
 * mend functions work by matching whole lines or blocks of that text, and return an empty string
 * when they do not find what they expect; callers must treat empty as failure. Preset URIs and
 * port symbols each come from one function, which keeps the separate Turtle texts consistent.
 */
#include "HostPresets.h"

#include "Parameters.h"

#include <cstring>

namespace hostpresets
{
namespace
{
// Goes unescaped into a quoted Turtle literal in mendLv2Dsp, so it must contain no double quote,
// backslash or line break.
constexpr const char* description =
    "Stereo widener with a width EQ, whose widening is done by a small recurrent network; "
    "the mono fold-down stays intact.";
constexpr const char* licence = "https://kestrune.example/brevane/licence";

// The property the framework's LV2 wrapper restores a whole state from (a string).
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

// Drops every block whose first text is subjectPrefix. This is a plain prefix match, so a prefix
// ending in ":preset" removes the presets of every number.
juce::String withoutBlocks(const juce::String& turtle, const juce::String& subjectPrefix)
{
    // The framework separates its statements by blank lines.
    juce::String out;
    int position = 0;
    while (position < turtle.length())
    {
        int end = turtle.indexOf(position, "\n\n");
        // The blank line belongs to the block before it and disappears with it. In "A\n\nB" the
        // first block is characters 0 to 2 and the second, with no separator left, runs to the end
        // of the text. Each pass moves forward by at least one character.
        end = end < 0 ? turtle.length() : end + 2;
        const auto block = turtle.substring(position, end);
        if (!block.trimStart().startsWith(subjectPrefix))
            out << block;
        position = end;
    }
    return out;
}

// Removes the list item `item` (a line of its own) from the values of `predicate` in Turtle
// written one value per line, keeping the list's punctuation right.
juce::String withoutListItem(const juce::String& turtle, const juce::String& predicate, const juce::String& item,
                             bool& found)
{
    auto lines = juce::StringArray::fromLines(turtle);
    bool inside = false;
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto line = lines[i].trim();
        // The predicate must stand alone on its line, with its values on the lines below.
        if (line == predicate)
        {
            inside = true;
            continue;
        }
        if (!inside)
            continue;
        if (line.startsWith(item) && (line.endsWith(",") || line.endsWith(";") || line.endsWith(".")))
        {
            // With the items "a ," and "b ;", removing b turns the first into "a ;". An item that
            // ends in a comma leaves a correct list behind and needs no repair.
            const auto terminator = line.getLastCharacters(1);
            lines.remove(i);
            // The item ended the list: its predecessor now does.
            if (terminator != "," && i > 0)
                lines.set(i - 1, lines[i - 1].trimEnd().dropLastCharacters(1).trimEnd() + " " + terminator);
            found = true;
            inside = false;
            // The next line has moved into this index, so step back to have the loop look at it. A
            // later list under the same predicate is searched again.
            --i;
            continue;
        }
        // A value without a trailing comma is the last of its list, so the same item under another
        // predicate is left alone.
        if (!line.endsWith(","))
            inside = false;
    }
    return lines.joinIntoString("\n") + "\n";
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

juce::String mendLv2Manifest(const juce::String& manifest)
{
    // The framework's own preset entries go first, so that the ones added below do not stand
    // beside them.
    auto out = withoutBlocks(manifest, "<" + juce::String(pluginUri) + ":preset");
    if (!out.contains("a lv2:Plugin"))
        return {};
    // Leaves one line end, so the newline before each preset makes exactly one blank line, the
    // separator withoutBlocks relies on.
    out = out.trimEnd() + "\n";
    for (const auto& preset : factoryPresets)
        out << "\n" << presetHead(preset) << "\trdfs:seeAlso <presets.ttl> .\n";
    return out;
}

juce::String mendLv2Dsp(const juce::String& dsp)
{
    auto lines = juce::StringArray::fromLines(dsp);
    int mended = 0;
    // Runs from the last line up, so removing or inserting lines does not shift those still to be
    // visited.
    for (int i = lines.size(); --i >= 0;)
    {
        const auto line = lines[i];
        const auto trimmed = line.trim();
        // An empty mailbox is dropped if present; it is not counted, so its absence is no failure.
        if (trimmed == "foaf:mbox <> ;")
            lines.remove(i);
        else if (trimmed == "a lv2:Plugin ;")
        {
            lines.set(i, "\ta lv2:Plugin , lv2:SpatialPlugin , doap:Project ;");
            ++mended;
        }
        else if (trimmed.startsWith("doap:description "))
        {
            lines.set(i, juce::String("\tdoap:description \"") + description + "\" ;");
            // Placed directly after the description, as a further predicate of the same subject.
            lines.insert(i + 1, juce::String("\tdoap:license <") + licence + "> ;");
            ++mended;
        }
        else if (trimmed == "lv2:symbol \"" + lv2PortSymbol(ParamIds::widthEq) + "\" ;")
        {
            // Width EQ is continuous (1 to 4 in tenths); its whole numbers are the bands the
            // editor names, which hosts show as labelled points of the range.
            int maximum = i;
            // Searches downwards from the symbol, so it relies on the port giving its maximum
            // after its symbol. Reaching the end of the text counts as failure.
            while (maximum < lines.size() && !lines[maximum].trim().startsWith("lv2:maximum"))
                ++maximum;
            if (maximum == lines.size())
                return {};
            juce::String points = "\t\tlv2:scalePoint ";
            const char* bands[] = {"LF", "LM", "HM", "HF"};
            for (int band = 1; band <= 4; ++band)
                points << (band > 1 ? " , " : "") << "[ rdfs:label \"" << bands[band - 1] << "\" ; rdf:value " << band
                       << " ]";
            // Continues the port's statement after the maximum, whose line must therefore end in a
            // semicolon, as the inserted line does.
            lines.insert(maximum + 1, points + " ;");
            ++mended;
        }
    }
    // The plug-in's type, its description and the Width EQ port: any missing means the framework
    // wrote something else than this was made for.
    if (mended != 3)
        return {};
    return lines.joinIntoString("\n") + "\n";
}

juce::String mendLv2Ui(const juce::String& ui)
{
    bool featureMoved = false, interfaceMoved = false;
    // Takes each name out of one list only: ui:noUserResize from the extension data,
    // opts:interface from the optional features. Both removals must succeed, and both names must
    // still occur somewhere in the remaining text; otherwise the result is empty.
    auto out = withoutListItem(ui, "lv2:extensionData", "ui:noUserResize", featureMoved);
    out = withoutListItem(out, "lv2:optionalFeature", "opts:interface", interfaceMoved);
    if (!featureMoved || !interfaceMoved || !out.contains("lv2:optionalFeature") || !out.contains("ui:noUserResize") ||
        !out.contains("opts:interface"))
        return {};
    return out;
}
} // namespace hostpresets
