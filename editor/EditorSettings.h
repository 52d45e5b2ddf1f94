// What the editor remembers for the user on this machine, apart from any project: the zoom the
// window was last shown at. Kept in the user's configuration folder (on Linux
// $XDG_CONFIG_HOME/Kestrune/Brevane.settings, else ~/.config/...), read when an editor opens and
// written when the user picks another zoom. A missing, unreadable or foreign value reads as 100 %.
// Message thread.
#pragma once

#include <array>
#include <juce_data_structures/juce_data_structures.h>

namespace editorsettings
{
// The zooms the user can pick, as scale factors.
inline constexpr std::array<float, 4> zooms{1.0f, 1.25f, 1.5f, 2.0f};

juce::File defaultFile();

// Whether a zoom is one of `zooms`.
bool isOffered(float zoom) noexcept;

// The remembered zoom: one of `zooms`.
float loadZoom(const juce::File& file = defaultFile());

// Remembers a zoom (one of `zooms`; anything else is not stored). False when the file could not
// be written.
bool saveZoom(float zoom, const juce::File& file = defaultFile());
} // namespace editorsettings
