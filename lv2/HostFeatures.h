// What the plug-in needs from an LV2 host, made whole from whatever the host offers. A host need
// not give the URID map, the options or the bounded block length (LV2 makes them features a
// plug-in may ask for, not ones a host must have), and hosts differ: Audacity gives the block
// lengths as an atom:Int of 8 bytes, lv2file gives no options, lv2apply gives no features at
// all. The plug-in (Lv2Plugin.cpp) uses the host's own map where it gives one (a process-wide one
// of ours otherwise), and the host's maximum block length read from an integer option of any
// size (a default otherwise). Blocks longer than the length prepared for run in pieces.
#pragma once

#include <cstdint>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <optional>

namespace lv2host
{
// The block length prepared for when the host names none, and the longest one prepared for
// (a host that announces more gets pieces of this length).
constexpr int32_t defaultMaxBlockLength = 4096;
constexpr int32_t largestPreparedBlock = 16384;

// The value of option `key` if it is a whole number: an atom:Int or atom:Long of 1, 2, 4 or 8
// bytes (whatever its type says of its size), read in the machine's byte order. Nothing for an
// absent option, another type or size, or no options at all.
std::optional<int64_t> readIntegerOption(const LV2_Options_Option* options, LV2_URID key, LV2_URID intType,
                                         LV2_URID longType) noexcept;

// The data of the host's feature `uri` (nullptr when the host does not give it, or gives no
// features at all).
const void* findFeature(const LV2_Feature* const* features, const char* uri) noexcept;

// A URID map of our own, for hosts that give none: one table for the process, URIs numbered
// from 1 in the order first asked for. Locks; called while instantiating, never from run.
const LV2_URID_Map& fallbackMap();

// The block length to prepare for: the host's maximum (or else its nominal length) from its
// options, at most largestPreparedBlock; defaultMaxBlockLength when it names none usable.
int32_t preparedBlockLength(const LV2_Options_Option* options, LV2_URID maxKey, LV2_URID nominalKey,
                            LV2_URID intType, LV2_URID longType) noexcept;
} // namespace lv2host
