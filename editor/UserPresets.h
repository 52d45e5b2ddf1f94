// The user's own presets: one small XML file each (<BrevanePreset name="..."> with the settings
// of Settings.h) in the user's configuration folder, beside the window's settings (on Linux
// $XDG_CONFIG_HOME/Kestrune/Brevane Presets, else ~/.config/...), so every format and the
// standalone share them. A file's name comes from the preset's name with the characters no file
// name may hold left out; a preset is listed by the name inside it. A file that does not read as
// a preset (damaged, hand-made, another program's) is still listed, by its file name, and
// refused when chosen. Message thread.
#pragma once

#include "Settings.h"

namespace userpresets
{
inline constexpr const char* fileSuffix = ".brevanepreset";
inline constexpr int maxNameLength = 64;

juce::File defaultFolder();

struct Entry
{
    juce::String name;
    juce::File file;
};

// The presets in `folder`, by name regardless of case.
std::vector<Entry> list(const juce::File& folder = defaultFolder());

// A name as it is kept: trimmed, without control characters, at most maxNameLength characters;
// empty when nothing usable is left.
juce::String cleanName(const juce::String& typed);

// The file a preset of this name is kept in.
juce::File fileFor(const juce::String& name, const juce::File& folder = defaultFolder());

// Writes a preset (replacing one of the same name); an error message, or empty on success.
juce::String save(const juce::String& name, const settings::Values& values,
                  const juce::File& folder = defaultFolder());

// The settings of a preset file, or an error message for the user (and no settings).
struct Loaded
{
    std::optional<settings::Values> values;
    juce::String error;
};
Loaded load(const juce::File& file, juce::AudioProcessorValueTreeState& state);

// Renames a preset (its file and the name inside it); an error message, or empty on success.
juce::String rename(const Entry& entry, const juce::String& newName,
                    const juce::File& folder = defaultFolder());

// Deletes a preset's file; an error message, or empty on success.
juce::String remove(const Entry& entry);
} // namespace userpresets
