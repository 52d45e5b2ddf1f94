/*
 * Stores each preset as a small XML file and turns such files back into settings or list entries.
 * A typed name passes through cleanName, then fileFor, then write; loading checks size, XML and
 * root tag before reading the settings. Nothing is kept between calls, and an empty error string
 * means success.
 */
#include "UserPresets.h"

#include "EditorSettings.h"

namespace userpresets
{
namespace
{
constexpr const char* rootTag = "BrevanePreset";
constexpr int maxFileBytes = 16 * 1024; // a preset is about 400 bytes

// An empty result makes list fall back to the file name. The size is tested first, so an oversized
// file is not parsed.
juce::String nameInside(const juce::File& file)
{
    if (file.getSize() > maxFileBytes)
        return {};
    const auto xml = juce::parseXML(file);
    return xml != nullptr && xml->hasTagName(rootTag) ? cleanName(xml->getStringAttribute("name"))
                                                      : juce::String();
}

juce::String write(const juce::File& file, const juce::String& name, const settings::Values& values)
{
    auto xml = settings::toXml(values, rootTag);
    xml->setAttribute("version", 1);
    xml->setAttribute("name", name);
    if (!file.getParentDirectory().createDirectory())
        return "The folder " + file.getParentDirectory().getFullPathName() + " cannot be made.";
    // Written beside it first, then moved over it: a failed write leaves the old preset whole.
    const juce::TemporaryFile temporary(file);
    if (!xml->writeTo(temporary.getFile()) || !temporary.overwriteTargetFileWithTemporary())
        return "The preset cannot be written to " + file.getFullPathName() + ".";
    return {};
}
} // namespace

juce::File defaultFolder()
{
    return editorsettings::defaultFile().getParentDirectory().getChildFile("Brevane Presets");
}

std::vector<Entry> list(const juce::File& folder)
{
    std::vector<Entry> entries;
    for (const auto& file :
         folder.findChildFiles(juce::File::findFiles, false, juce::String("*") + fileSuffix))
    {
        auto name = nameInside(file);
        entries.push_back({name.isNotEmpty() ? name : file.getFileNameWithoutExtension(), file});
    }
    // Natural order compares runs of digits as numbers, so "Mix 2" comes before "Mix 10".
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name.compareNatural(b.name) < 0; });
    return entries;
}

juce::String cleanName(const juce::String& typed)
{
    juce::String kept;
    for (const auto c : typed)
        if (c >= 0x20 && c != 0x7f)
            kept += juce::String::charToString(c);
    // The second trim is needed because the cut can end on a space: 63 letters, a space and more
    // text are cut to 64 characters, then trimmed to 63.
    return kept.trim().substring(0, maxNameLength).trim();
}

juce::File fileFor(const juce::String& name, const juce::File& folder)
{
    // Only the name's legal characters, never a path: "../x" stays in the folder as "..x".
    auto stem =
        juce::File::createLegalFileName(cleanName(name)).removeCharacters("/\\").trimCharactersAtStart(".");
    // A name such as "..." loses all its characters above; without this the file would be named by
    // its suffix alone.
    if (stem.isEmpty())
        stem = "Preset";
    return folder.getChildFile(stem + fileSuffix);
}

juce::String save(const juce::String& typed, const settings::Values& values, const juce::File& folder)
{
    const auto name = cleanName(typed);
    if (name.isEmpty())
        return "A preset needs a name.";
    // The file name may lose characters that the stored name keeps: "A/B" goes into
    // "AB.brevanepreset" with "A/B" inside.
    return write(fileFor(name, folder), name, values);
}

Loaded load(const juce::File& file, juce::AudioProcessorValueTreeState& state)
{
    const auto what = "\"" + file.getFileName() + "\"";
    // Tested first because a missing file has size 0 and would otherwise be reported as damaged.
    if (!file.existsAsFile())
        return {std::nullopt, "The preset " + what + " is gone."};
    if (file.getSize() > maxFileBytes)
        return {std::nullopt, "The preset " + what + " is too large to be a preset; nothing was changed."};
    const auto xml = juce::parseXML(file);
    if (xml == nullptr || !xml->hasTagName(rootTag))
        return {std::nullopt,
                "The preset " + what + " is damaged (it is not a Brevane preset); nothing was changed."};
    auto values = settings::fromXml(*xml, state);
    if (!values)
        return {std::nullopt, "The preset " + what +
                                  " is damaged (a value is missing or out of range); nothing was changed."};
    return {std::move(values), {}};
}

juce::String rename(const Entry& entry, const juce::String& typed, const juce::File& folder)
{
    const auto name = cleanName(typed);
    if (name.isEmpty())
        return "A preset needs a name.";
    const auto target = fileFor(name, folder);
    // The target is the entry's own file when the names differ only in dropped characters, as "AB"
    // and "A/B" do. That is no clash, and the file is rewritten in place.
    if (target != entry.file && target.exists())
        return "A preset named \"" + name + "\" exists already.";
    const auto xml = entry.file.getSize() <= maxFileBytes ? juce::parseXML(entry.file) : nullptr;
    if (xml != nullptr && xml->hasTagName(rootTag))
    {
        xml->setAttribute("name", name);
        const juce::TemporaryFile temporary(target);
        if (!xml->writeTo(temporary.getFile()) || !temporary.overwriteTargetFileWithTemporary())
            return "The preset cannot be written to " + target.getFullPathName() + ".";
    }
    else if (!entry.file.copyFileTo(target)) // a damaged one keeps what it holds
        return "The preset cannot be written to " + target.getFullPathName() + ".";
    // The old file goes last, once the new one is written, so an earlier failure leaves it in
    // place. The comparison spares a file renamed onto itself.
    if (target != entry.file && !entry.file.deleteFile())
        return "The old file " + entry.file.getFullPathName() + " cannot be removed.";
    return {};
}

juce::String remove(const Entry& entry)
{
    return entry.file.deleteFile()
               ? juce::String()
               : "The preset file " + entry.file.getFullPathName() + " cannot be deleted.";
}
} // namespace userpresets
