// What the plug-in needs from an LV2 host, made whole from whatever the host offers. A host need
// not give the URID map, the options or the bounded block length (LV2 makes them features a
// plug-in may ask for, not ones a host must have), and hosts differ: Audacity gives the block lengths as an atom:Int of 8 bytes, lv2file gives no
// options, lv2apply gives no features at all. The framework's instantiate wants all three, with
// the maximum block length as a 4-byte atom:Int; InstanceFeatures builds that list from the
// host's: the host's own map where it gives one (a process-wide one of ours otherwise), and the
// host's maximum block length read from an integer option of any size (a default otherwise).
// Blocks longer than the length prepared for run in pieces (the framework's run, patched).
// Used by the bundle's entry point (Lv2Entry.cpp) in instantiate, on the host's thread for it;
// the list lives as long as the InstanceFeatures (the framework copies what it keeps).
#pragma once

#include <cstdint>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <optional>
#include <vector>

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

// A URID map of our own, for hosts that give none: one table for the process, URIs numbered
// from 1 in the order first asked for. Locks; called while instantiating, never from run.
const LV2_URID_Map& fallbackMap();

class InstanceFeatures
{
public:
    explicit InstanceFeatures(const LV2_Feature* const* hostFeatures);
    InstanceFeatures(const InstanceFeatures&) = delete;
    InstanceFeatures& operator=(const InstanceFeatures&) = delete;

    // The features to hand the framework's instantiate: null-terminated.
    const LV2_Feature* const* list() const noexcept { return pointers.data(); }
    // The block length the instance is prepared for.
    int32_t maxBlockLength() const noexcept { return blockLength; }

private:
    LV2_URID_Map map{};
    int32_t blockLength = defaultMaxBlockLength;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> own;
    std::vector<const LV2_Feature*> pointers;
};
} // namespace lv2host
