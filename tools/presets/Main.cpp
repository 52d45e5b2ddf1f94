// brevane-presets: the factory presets as hosts' preset menus take them, made at build time.
//
//   brevane-presets lv2 BUNDLE_DIR    mends the framework's manifest.ttl, dsp.ttl and ui.ttl in
//                                     the bundle and adds presets.ttl
//   brevane-presets vst3 DIR          writes one .vstpreset file per factory preset into DIR
//
// Exits 1 with a one-line message when a file cannot be read or written, or when the framework's
// Turtle is not what the mending expects (a newer framework writes it differently).
#include "HostPresets.h"

#include <iostream>

namespace
{
int fail(const juce::String& message)
{
    std::cerr << "brevane-presets: " << message << std::endl;
    return 1;
}

int mendBundle(const juce::File& bundle)
{
    using Mend = juce::String (*)(const juce::String&);
    const std::pair<const char*, Mend> files[] = {{"manifest.ttl", hostpresets::mendLv2Manifest},
                                                 {"dsp.ttl", hostpresets::mendLv2Dsp},
                                                 {"ui.ttl", hostpresets::mendLv2Ui}};
    for (const auto& [name, mend] : files)
    {
        const auto file = bundle.getChildFile(name);
        if (!file.existsAsFile())
            return fail(file.getFullPathName() + " does not exist");
        const auto text = file.loadFileAsString();
        // The step runs after every link of the plug-in; a file it has mended already is left as it is.
        if (text.contains("Mended by brevane-presets"))
            continue;
        const auto mended = mend(text);
        if (mended.isEmpty())
            return fail(file.getFullPathName() + " is not the framework's Turtle as expected");
        if (!file.replaceWithText("# Mended by brevane-presets.\n" + mended))
            return fail("cannot write " + file.getFullPathName());
    }
    if (!bundle.getChildFile("presets.ttl").replaceWithText(hostpresets::lv2PresetsTurtle()))
        return fail("cannot write presets.ttl in " + bundle.getFullPathName());
    return 0;
}

int writeVst3Presets(const juce::File& folder)
{
    if (!folder.createDirectory())
        return fail("cannot create " + folder.getFullPathName());
    for (const auto& preset : factoryPresets)
    {
        const auto file = folder.getChildFile(hostpresets::vst3PresetFileName(preset));
        const auto data = hostpresets::vst3PresetFile(preset, hostpresets::vst3ComponentClassId());
        if (!file.replaceWithData(data.getData(), data.getSize()))
            return fail("cannot write " + file.getFullPathName());
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return fail("usage: brevane-presets lv2 BUNDLE_DIR | vst3 DIR");
    const juce::String kind(argv[1]);
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]);
    if (kind == "lv2")
        return mendBundle(target);
    if (kind == "vst3")
        return writeVst3Presets(target);
    return fail("unknown kind " + kind + " (lv2 or vst3)");
}
