// brevane-presets: the factory presets as hosts' preset menus take them, made at build time.
//
//   brevane-presets lv2 BUNDLE_DIR BINARY
//                                     writes the LV2 bundle's Turtle (manifest.ttl, dsp.ttl, ui.ttl
//                                     and presets.ttl) for the plug-in binary BINARY in it
//   brevane-presets vst3 DIR          writes one .vstpreset file per factory preset into DIR
//
// Exits 1 with a one-line message when a file cannot be written.
#include "HostPresets.h"
#include "Lv2Turtle.h"

#include <iostream>

namespace
{
int fail(const juce::String& message)
{
    std::cerr << "brevane-presets: " << message << std::endl;
    return 1;
}

int writeLv2Bundle(const juce::File& bundle, const juce::String& binaryName)
{
    const auto error = lv2turtle::writeBundle(bundle, binaryName);
    return error.isEmpty() ? 0 : fail(error);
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
    const juce::String kind(argc > 1 ? argv[1] : "");
    if (!((kind == "lv2" && argc == 4) || (kind == "vst3" && argc == 3)))
        return fail("usage: brevane-presets lv2 BUNDLE_DIR BINARY | vst3 DIR");
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]);
    if (kind == "lv2")
        return writeLv2Bundle(target, argv[3]);
    if (kind == "vst3")
        return writeVst3Presets(target);
    return fail("unknown kind " + kind + " (lv2 or vst3)");
}
